import { describe, expect, it } from 'vitest'
import {
  boxesOverlap,
  drawableZones,
  edgeDistance,
  insidePolygon,
  labelPoint,
  placeLabels,
  SAME_PLACE,
  zoneLabels,
  type Box,
  type DrawableZone,
  type LabelAnchor,
  type XY,
} from './zones'
import shipped from '../../public/map/zones-brul.json'
import { labelObstacles, placeAiZones, type MapAiZone, type PaintInput } from './draw'
import { Tracker } from './tween'
import { makeView } from './view'

const square = (cx: number, cy: number, r: number): XY[] => [
  [cx - r, cy - r],
  [cx + r, cy - r],
  [cx + r, cy + r],
  [cx - r, cy + r],
]
const zone = (name: string, kind: string, pts: XY[]): DrawableZone => ({ name, kind, pts })

describe('drawableZones', () => {
  const points = [{ left: 0.1, top: 0.1 }, { left: 0.2, top: 0.1 }, { left: 0.2, top: 0.2 }]

  it.each([
    ['Delta (MMZ)', 'migration', 'mmz'],
    ['delta (mmz)', 'migration', 'mmz'],
    ['South Plains (MMZ)', 'patrol', 'mmz'],
    ['Delta', 'migration', 'migration'],
    ['Delta MMZ', 'sanctuary', 'sanctuary'],
  ])('%s of kind %s draws as %s', (name, kind, drawn) => {
    expect(drawableZones({ zones: [{ id: 'z', name, kind, points }] })[0].kind).toBe(drawn)
  })

  it('trims names, reads a missing name as empty, keeps file order and leaves out a zone that does not read', () => {
    const zones = drawableZones({
      zones: [
        { id: 'a', name: '  Pits ', kind: 'patrol', points },
        { id: 'b', kind: 'patrol', points },
        { id: 'c', name: 'Bad', kind: 'patrol', points: [{ left: 'x', top: 1 }] },
        null,
      ],
    })
    expect(zones).toEqual([
      { kind: 'patrol', name: 'Pits', pts: [[0.1, 0.1], [0.2, 0.1], [0.2, 0.2]] },
      { kind: 'patrol', name: '', pts: [[0.1, 0.1], [0.2, 0.1], [0.2, 0.2]] },
    ])
  })

  it.each([[null], [[]], [{ zones: 'none' }], ['text']])('refuses %j as a catalogue', (file) => {
    expect(() => drawableZones(file)).toThrow()
  })
})

describe('labelPoint', () => {
  // An L shape: its corner mean lies outside, in the notch.
  const ell: XY[] = [[0, 0], [1, 0], [1, 0.2], [0.2, 0.2], [0.2, 1], [0, 1]]
  // A thin bar across a wide square: the deepest point is the middle of the square part.
  const key: XY[] = [[0, 0.4], [0.4, 0.4], [0.4, 0], [1, 0], [1, 1], [0.4, 1], [0.4, 0.6], [0, 0.6]]

  it.each([
    ['a square takes its centre', square(0.5, 0.5, 0.1), [0.5, 0.5], 1e-9],
    ['an L shape takes a point inside, not its mean', ell, [0.1, 0.1], 0.02],
    ['a keyhole takes the middle of its wide part', key, [0.7, 0.5], 0.02],
  ])('%s', (_, poly, [x, y], within) => {
    const [lx, ly] = labelPoint(poly as XY[])
    expect(insidePolygon(lx, ly, poly as XY[])).toBe(true)
    expect(Math.abs(lx - x)).toBeLessThanOrEqual(within)
    expect(Math.abs(ly - y)).toBeLessThanOrEqual(within)
  })

  it('keeps the corner mean when no grid point is inside', () => {
    // A degenerate sliver: every point sits on its line.
    expect(labelPoint([[0, 0], [1, 1], [0, 0]])).toEqual([1 / 3, 1 / 3])
  })

  it('counts a zero-length edge as its corner', () => {
    expect(edgeDistance(0.5, 0.5, [[0, 0], [0, 0], [1, 0]])).toBeCloseTo(0.5, 12)
  })
})

describe('zoneLabels', () => {
  it.each([
    ['two Swamps 0.05 apart share one label', [zone('Swamps', 'patrol', square(0.3, 0.3, 0.01)), zone('Swamps', 'patrol', square(0.35, 0.3, 0.01))], 1],
    // One name far apart is two places, each with its label.
    ['two Swamps 0.1 apart get two', [zone('Swamps', 'patrol', square(0.3, 0.3, 0.01)), zone('Swamps', 'patrol', square(0.4, 0.3, 0.01))], 2],
    ['two zones of other names 0.05 apart get two', [zone('Swamps', 'patrol', square(0.3, 0.3, 0.01)), zone('Delta', 'patrol', square(0.35, 0.3, 0.01))], 2],
    ['names compare without letter case', [zone('Delta', 'patrol', square(0.3, 0.3, 0.01)), zone('DELTA', 'patrol', square(0.32, 0.3, 0.01))], 1],
    ['a zone of three corners gets a label', [zone('Pits', 'patrol', [[0.1, 0.1], [0.2, 0.1], [0.15, 0.2]])], 1],
    ['a zone of two corners gets none', [zone('Pits', 'patrol', [[0.1, 0.1], [0.2, 0.1]])], 0],
    ['a zone without a name gets none', [zone('', 'patrol', square(0.3, 0.3, 0.01))], 0],
  ])('%s', (_, zones, count) => {
    expect(zoneLabels(zones)).toHaveLength(count)
  })

  it('puts sanctuaries first, then larger zones, and lets them win the shared label', () => {
    const labels = zoneLabels([
      zone('Highlands', 'patrol', square(0.3, 0.3, 0.05)),
      zone('Pits', 'patrol', square(0.7, 0.7, 0.02)),
      zone('Highlands', 'sanctuary', square(0.32, 0.3, 0.01)),
      zone('Swamp', 'migration', square(0.5, 0.5, 0.03)),
    ])
    expect(labels.map((l) => l.key)).toEqual(['Highlands|0.3200|0.3000', 'Swamp|0.5000|0.5000', 'Pits|0.7000|0.7000'])
  })
})

describe('placeLabels', () => {
  const anchor = (name: string, x: number, y: number): LabelAnchor => ({ key: name, name, x, y })
  const projection = { sx: (x: number) => x * 100, sy: (y: number) => y * 100, h: 18 }
  // Pills 40 px wide, so padded boxes are 46 x 24.
  const place = (anchors: LabelAnchor[]) => placeLabels(anchors, projection, () => 40).map((l) => l.show)

  it.each([
    ['boxes 46 px apart only touch', [anchor('a', 0.5, 0.5), anchor('b', 0.96, 0.5)], [true, true]],
    ['boxes 45 px apart overlap', [anchor('a', 0.5, 0.5), anchor('b', 0.95, 0.5)], [true, false]],
    ['one 24 px below only touches', [anchor('a', 0.5, 0.5), anchor('b', 0.5, 0.74)], [true, true]],
    [
      'a hidden label hides nothing',
      [anchor('a', 0.5, 0.5), anchor('b', 0.9, 0.5), anchor('c', 1.3, 0.5)],
      [true, false, true],
    ],
    ['a label off screen still hides a later one', [anchor('a', -1, -1), anchor('b', -0.9, -1)], [true, false]],
  ])('%s', (_, anchors, shown) => {
    expect(place(anchors)).toEqual(shown)
  })

  // A 100 px canvas with the route chip across its middle.
  const room = { size: 100, blocked: [[30, 45, 70, 55]] as Box[] }
  it.each([
    ['a label under the route chip is dropped', anchor('a', 0.5, 0.5), false, 50],
    ['a label clear of it stays where it is', anchor('a', 0.5, 0.2), true, 50],
    ['a label at the left edge moves in whole', anchor('a', 0.05, 0.2), true, 23],
    ['a label at the right edge moves in whole', anchor('a', 0.99, 0.2), true, 77],
    ['a label whose place is off the canvas is dropped', anchor('a', 1.2, 0.2), false, 120],
  ])('%s', (_, a, show, sx) => {
    const [placed] = placeLabels([a], projection, () => 40, room)
    expect([placed.show, placed.sx]).toEqual([show, sx])
  })

  it('gives every label its screen centre and width', () => {
    expect(placeLabels([anchor('Pits', 0.2, 0.3)], projection, (n) => n.length * 10)).toEqual([
      { key: 'Pits', name: 'Pits', x: 0.2, y: 0.3, sx: 20, sy: 30, w: 40, show: true },
    ])
  })
})

describe('labels and AI zone tags under what the map draws over them', () => {
  // A 200 px minimap at zoom 1 centred on the map: screen = 100 + (map - 0.5) * 200. The player
  // stands at (100, 40); the friend Linh at (100, 120), so her name tag spans y 99..113; the clan
  // mate Tú at (20, 180).
  const view = makeView(200, 1, { x: 0.5, y: 0.5 })
  const scene = (showFriends: boolean): PaintInput => {
    const tracker = new Tracker()
    tracker.update(
      new Map([
        ['me', { x: 0.5, y: 0.3, angle: 0 }],
        ['f1', { x: 0.5, y: 0.6, angle: 0 }],
        ['c:c1', { x: 0.1, y: 0.9, angle: 0 }],
      ]),
      0,
    )
    tracker.advance(1000)
    return {
      view, ratio: 1, shape: 'square', tracker, zones: true, showFriends, friends: [{ steamId: 'f1', name: 'Linh' }], clan: [{ steamId: 'c1', name: 'Tú' }], party: null,
      route: [], next: 0, aiZones: [], dot: 1, marker: 'arrow', hover: null,
    }
  }
  const nameWidth = (name: string) => name.length * 7
  const anchor = (name: string, x: number, y: number): LabelAnchor => ({ key: name, name, x, y })
  const projection = { sx: (x: number) => 100 + (x - 0.5) * 200, sy: (y: number) => 100 + (y - 0.5) * 200, h: 18 }
  // A zone of 556 m is a circle of 10 px here.
  const ai = (name: string, ny: number): MapAiZone => ({ nx: 0.5, ny, radiusM: 556, name })
  const shown = (showFriends: boolean, zones: MapAiZone[], labels: LabelAnchor[]) => {
    const blocked = labelObstacles(scene(showFriends), nameWidth)
    const tags = placeAiZones(view, zones, (n) => n.length * 7 + 24, blocked)
    const placed = placeLabels(labels, projection, (n) => n.length * 7 + 12, { size: 200, blocked })
    return { tags: tags.map((t) => (t.tagY === null ? null : Math.round(t.tagY))), labels: placed.map((l) => l.show) }
  }

  it.each([
    ['a zone label under the name tag is dropped, one clear of it stays', true, [], [anchor('Hang', 0.5, 0.555), anchor('Pits', 0.5, 0.8)], [], [false, true]],
    ['with friends hidden, nothing of theirs blocks', false, [], [anchor('Hang', 0.5, 0.555)], [], [true]],
    ['a zone label under the player marker is dropped', true, [], [anchor('Pits', 0.5, 0.3)], [], [false]],
    ["a zone label on a clan mate's dot is dropped, one beside it stays", false, [], [anchor('Delta', 0.1, 0.9), anchor('Pits', 0.4, 0.9)], [], [false, true]],
    // Centre y 140: its tag above (line 118) would lie under Linh's, so it goes below (line 162).
    ['an AI zone tag under the name tag moves below its circle', true, [ai('Hang Rừng Rậm', 0.7)], [], [162], []],
    ['a clear AI zone tag stays above its circle', false, [ai('Hang Rừng Rậm', 0.7)], [], [118], []],
    ['a second tag with both places taken is dropped', true, [ai('Hang Rừng Rậm', 0.7), ai('Đầm Lầy Bắc', 0.7)], [], [162, null], []],
    ['a zone label under a shown AI zone tag is dropped', false, [ai('Hang Rừng Rậm', 0.7)], [anchor('Swamp', 0.5, 0.59)], [118], [false]],
  ])('%s', (_, friends, zones, labels, tags, labelsShown) => {
    expect(shown(friends as boolean, zones as MapAiZone[], labels as LabelAnchor[])).toEqual({ tags, labels: labelsShown })
  })
})

describe('the shipped stand-in catalogue', () => {
  const file: unknown = shipped

  it('holds the 42 zones by kind and name, in the catalogue format', () => {
    const zones = (file as { zones: unknown }).zones as { id: string; name: string; kind: string; points: { left: number; top: number }[] }[]
    const count = (kind: string) => zones.filter((z) => z.kind === kind).length
    expect([zones.length, count('sanctuary'), count('migration'), count('patrol')]).toEqual([42, 7, 6, 29])
    expect(new Set(zones.map((z) => z.id)).size).toBe(42)
    for (const z of zones) {
      expect(z.points.length).toBeGreaterThanOrEqual(3)
      expect(z.points.length).toBeLessThanOrEqual(24)
      for (const p of z.points) {
        expect(p.left).toBeGreaterThanOrEqual(0)
        expect(p.top).toBeLessThanOrEqual(1)
      }
    }
    expect(zones.find((z) => z.id === 'z3')).toEqual({
      id: 'z3',
      name: 'NE Cape',
      kind: 'migration',
      points: [{ left: 0.7842, top: 0.0493 }, { left: 0.9182, top: 0.0493 }, { left: 0.9182, top: 0.2007 }, { left: 0.7842, top: 0.2007 }],
    })
    const drawn = drawableZones(file)
    expect(drawn.filter((z) => z.kind === 'mmz').map((z) => z.name)).toEqual(['Delta (MMZ)', 'South Plains (MMZ)'])
    expect(zoneLabels(drawn).length).toBeGreaterThan(15)
  })

  it.each([
    ['a minimap', 200, 1, [0.5, 0.5]],
    ['a zoomed minimap near the player', 240, 4, [0.8, 0.2]],
    ['the big map', 860, 1, [0.5, 0.5]],
    ['a zoomed big map', 860, 2.5, [0.35, 0.6]],
  ])('on %s one place is named once, and no two drawn labels overlap or leave the canvas', (_, size, zoom, [cx, cy]) => {
    const labels = zoneLabels(drawableZones(file))
    for (const [i, a] of labels.entries()) {
      for (const b of labels.slice(i + 1)) {
        if (a.name.toLowerCase() !== b.name.toLowerCase()) continue
        expect(Math.hypot(a.x - b.x, a.y - b.y), `${a.name} twice`).toBeGreaterThanOrEqual(SAME_PLACE)
      }
    }
    const k = size * (zoom as number)
    const projection = { sx: (x: number) => (x - (cx as number)) * k + size / 2, sy: (y: number) => (y - (cy as number)) * k + size / 2, h: 18 }
    const shown = placeLabels(labels, projection, (n) => n.length * 7 + 12, { size, blocked: [[size / 2 - 12, size / 2 - 12, size / 2 + 12, size / 2 + 12]] }).filter(
      (l) => l.show,
    )
    expect(shown.length).toBeGreaterThan(0)
    const boxes = shown.map((l): Box => [l.sx - l.w / 2, l.sy - 9, l.sx + l.w / 2, l.sy + 9])
    for (const [i, a] of boxes.entries()) {
      expect(a[0] >= 0 && a[1] >= 0 && a[2] <= size && a[3] <= size, shown[i].name).toBe(true)
      expect(boxesOverlap(a, [size / 2 - 12, size / 2 - 12, size / 2 + 12, size / 2 + 12]), `${shown[i].name} over the player`).toBe(false)
      for (const b of boxes.slice(i + 1)) expect(boxesOverlap(a, b)).toBe(false)
    }
  })
})
