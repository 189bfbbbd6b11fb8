import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  measure,
  metersToUnits,
  nextWaypointIndex,
  readWaypoints,
  SCALE_X,
  SCALE_Y,
  toggleWaypoint,
  type Route,
  writeWaypoints,
} from './model'

describe('measure', () => {
  it.each([
    ['straight up is north', { x: 0.5, y: 0.5 }, { x: 0.5, y: 0.4 }, 0],
    ['to the right is east', { x: 0.5, y: 0.5 }, { x: 0.6, y: 0.5 }, 90],
    ['straight down is south', { x: 0.5, y: 0.5 }, { x: 0.5, y: 0.6 }, 180],
    ['to the left stays a rotation below 0', { x: 0.5, y: 0.5 }, { x: 0.4, y: 0.5 }, 270],
    ['up and left', { x: 0.5, y: 0.5 }, { x: 0.5 - SCALE_X, y: 0.5 - SCALE_Y }, -45],
  ])('%s', (_, a, b, deg) => {
    expect(measure(a, b).deg).toBeCloseTo(deg, 9)
  })

  it('measures metres by each axis scale', () => {
    expect(measure({ x: 0, y: 0 }, { x: 8.99283152195387e-5, y: 0 }).meters).toBeCloseTo(1, 12)
    expect(measure({ x: 0, y: 0 }, { x: 0, y: 8.960590186371682e-5 }).meters).toBeCloseTo(1, 12)
    expect(measure({ x: 0, y: 0 }, { x: 1, y: 0 }).meters).toBeCloseTo(11120, -1)
    expect(metersToUnits(1)).toBe(100 * SCALE_X)
  })
})

describe('readWaypoints', () => {
  const store = (items: Record<string, unknown>) => (key: string) =>
    key in items ? (typeof items[key] === 'string' ? (items[key] as string) : JSON.stringify(items[key])) : null
  const pts = (n: number) => Array.from({ length: n }, (_, i) => ({ x: i / 20, y: 0.5 }))

  it.each([
    ['nothing stored', {}, []],
    ['15 valid points keep the first 12', { 'orvane.overlay.waypoints': pts(15) }, pts(12)],
    [
      'invalid elements are dropped and extra keys not copied',
      { 'orvane.overlay.waypoints': [null, { x: 0.1 }, { x: 'a', y: 1 }, { x: 0.2, y: 0.3, label: 'a' }, 7, [1, 2]] },
      [{ x: 0.2, y: 0.3 }],
    ],
    [
      'an object instead of an array falls back to the older key',
      { 'orvane.overlay.waypoints': { x: 0.1, y: 0.1 }, 'orvane.overlay.waypoint': { x: 0.4, y: 0.6 } },
      [{ x: 0.4, y: 0.6 }],
    ],
    ['the older key alone', { 'orvane.overlay.waypoint': { x: 0.4, y: 0.6 } }, [{ x: 0.4, y: 0.6 }]],
    ['an older key that is no point', { 'orvane.overlay.waypoint': { x: null, y: 0.6 } }, []],
    ['an empty array wins over the older key', { 'orvane.overlay.waypoints': [], 'orvane.overlay.waypoint': { x: 1, y: 1 } }, []],
    ['text that is not JSON', { 'orvane.overlay.waypoints': '[{"x":' }, []],
  ])('%s', (_, items, expected) => {
    expect(readWaypoints(store(items))).toEqual(expected)
  })

  it('saves the whole route, retires the older key, and reads back what it saved', () => {
    const items = new Map<string, string>([['orvane.overlay.waypoint', '{"x":0.1,"y":0.1}']])
    const storage = { setItem: (k: string, v: string) => items.set(k, v), removeItem: (k: string) => items.delete(k) }
    writeWaypoints(storage, [{ x: 0.2, y: 0.3, extra: 1 } as never, { x: 0.4, y: 0.5 }])
    expect([...items.keys()]).toEqual(['orvane.overlay.waypoints'])
    expect(readWaypoints((k) => items.get(k))).toEqual([{ x: 0.2, y: 0.3 }, { x: 0.4, y: 0.5 }])
    const refusing = { setItem: () => { throw new Error('QuotaExceededError') }, removeItem: () => {} }
    expect(() => writeWaypoints(refusing, [])).not.toThrow()
  })

  it('reads an infinite coordinate as invalid', () => {
    // JSON cannot hold Infinity, but 1e999 parses to it.
    expect(readWaypoints((k) => (k === 'orvane.overlay.waypoints' ? '[{"x":1e999,"y":0.5},{"x":0.5,"y":0.5}]' : null))).toEqual([
      { x: 0.5, y: 0.5 },
    ])
  })
})

describe('nextWaypointIndex', () => {
  // Three points 1 km apart along x; positions given in metres off a point.
  const km = 1000 * metersToUnits(1)
  const route: Route = [0, 1, 2].map((i) => ({ x: 0.3 + i * km, y: 0.5 }))
  const near = (i: number, meters: number) => ({ x: route[i].x + meters * metersToUnits(1), y: 0.5 })

  it.each([
    ['an empty route', [], near(0, 0), 0, 0],
    ['no position keeps the index', route, null, 1, 1],
    ['an index past the end is clamped', route, null, 9, 2],
    ['a negative index is clamped', route, null, -3, 0],
    ['20 m from the third point jumps to the last', route, near(2, 20), 0, 2],
    ['at the last point it stays there', route, near(2, 0), 2, 2],
    ['reaching the first point moves on to the second', route, near(0, 29), 0, 1],
    ['30 m is not within reach', route, near(0, 30), 0, 0],
    ['never back along the route', route, near(0, 0), 2, 2],
    ['far from every point keeps the index', route, near(1, 400), 1, 1],
  ])('%s', (_, r, position, current, expected) => {
    expect(nextWaypointIndex(r as Route, position, current)).toBe(expected)
  })
})

describe('toggleWaypoint', () => {
  const full: Route = Array.from({ length: 12 }, (_, i) => ({ x: i / 12, y: 0.2 }))
  const p = { x: 0.9, y: 0.9 }

  it.each([
    ['a click on a point removes it', full, 3, false, full.filter((_, i) => i !== 3)],
    ['a Shift-click on a point removes it too', full, 0, true, full.slice(1)],
    ['Shift on empty map with 12 points changes nothing', full, -1, true, full],
    ['Shift on empty map appends', full.slice(0, 2), -1, true, [...full.slice(0, 2), p]],
    ['a plain click replaces the route', full, -1, false, [p]],
  ])('%s', (_, route, hit, append, expected) => {
    expect(toggleWaypoint(route, p, hit, append)).toEqual(expected)
  })
})

describe('loading the map data', () => {
  // The map data is module-wide and loads once per page: each case takes a fresh module.
  type Model = typeof import('./model')
  let model: Model
  let requests: string[]
  let fail: Set<string>
  const tiles = new Map<string, { width: number; height: number }>()

  beforeEach(async () => {
    vi.resetModules()
    model = await import('./model')
    requests = []
    fail = new Set()
    vi.stubGlobal('fetch', async (path: string) => {
      requests.push(path)
      if (fail.has(path)) return new Response('', { status: 404 })
      if (path.endsWith('.json')) {
        return Response.json({ zones: [{ id: 'z3', name: ' NE Cape ', kind: 'migration', points: [{ left: 0.7842, top: 0.0493 }, { left: 0.9182, top: 0.0493 }, { left: 0.9182, top: 0.2007 }, { left: 0.7842, top: 0.2007 }] }] })
      }
      const width = Number(/-(\d+)\.webp$/.exec(path)![1])
      tiles.set(path, { width, height: width })
      return new Response(path)
    })
    vi.stubGlobal('createImageBitmap', async (blob: Blob) => tiles.get(await blob.text()))
  })

  afterEach(() => {
    vi.unstubAllGlobals()
  })

  const settle = () => new Promise((resolve) => setTimeout(resolve, 0))
  const widths = (list: { width: number }[]) => list.map((t) => t.width)

  it('loads the catalogue and the two smaller levels once, base before water, redrawing on each arrival', async () => {
    const redraw = vi.fn()
    const off = model.subscribeMapData(redraw)
    model.loadMapData()
    model.loadMapData()
    await vi.waitFor(() => expect(model.mapData.water).toHaveLength(2))
    await settle()
    expect(requests.filter((r) => r.endsWith('.webp'))).toEqual([
      '/map/gateway-1024.webp',
      '/map/water-1024.webp',
      '/map/gateway-2048.webp',
      '/map/water-2048.webp',
    ])
    expect(requests.filter((r) => r.endsWith('.json'))).toEqual(['/map/zones-brul.json'])
    expect(model.mapData.zones).toEqual([{ kind: 'migration', name: 'NE Cape', pts: [[0.7842, 0.0493], [0.9182, 0.0493], [0.9182, 0.2007], [0.7842, 0.2007]] }])
    expect(model.mapData.labels.map((l) => l.key)).toEqual(['NE Cape|0.8512|0.1250'])
    expect(redraw).toHaveBeenCalledTimes(5)
    off()
  })

  it('stops a texture chain where it fails and keeps what it has', async () => {
    fail.add('/map/water-1024.webp')
    model.loadMapData()
    await vi.waitFor(() => expect(requests).toContain('/map/water-1024.webp'))
    await settle()
    expect(widths(model.mapData.base)).toEqual([1024])
    expect(model.mapData.water).toEqual([])
    expect(requests).not.toContain('/map/gateway-2048.webp')
    // The catalogue is a chain of its own.
    expect(model.mapData.zones).toHaveLength(1)
  })

  it('leaves zones and labels empty without a catalogue', async () => {
    fail.add('/map/zones-brul.json')
    model.loadMapData()
    await vi.waitFor(() => expect(model.mapData.water).toHaveLength(2))
    expect(model.mapData.zones).toEqual([])
    expect(model.mapData.labels).toEqual([])
  })

  it('asks for the largest level once, only above 2048 device pixels, and picks by width', async () => {
    model.loadMapData()
    await vi.waitFor(() => expect(model.mapData.water).toHaveLength(2))
    expect(model.pickTile([], 500)).toBeUndefined()
    expect(model.pickTile(model.mapData.base, 2048)?.width).toBe(2048)
    expect(requests).not.toContain('/map/gateway-4096.webp')
    expect(model.pickTile(model.mapData.base, 700)?.width).toBe(1024)
    expect(model.pickTile(model.mapData.base, 3000)?.width).toBe(2048)
    await vi.waitFor(() => expect(model.mapData.water).toHaveLength(3))
    expect(model.pickTile(model.mapData.base, 3000)?.width).toBe(4096)
    expect(model.pickTile(model.mapData.base, 9000)?.width).toBe(4096)
    model.pickTile(model.mapData.base, 5000)
    await settle()
    expect(requests.filter((r) => r.includes('4096'))).toEqual(['/map/gateway-4096.webp', '/map/water-4096.webp'])
  })
})
