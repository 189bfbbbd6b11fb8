import { describe, expect, it } from 'vitest'
import { Tracker, type Target } from './tween'
import { distanceText, metreText, minutesLeft } from './text'
import { clampCentre, dragCentre, edgeOut, hitRoute, makeView, toMap, toScreen, wheelZoom } from './view'

describe('the view', () => {
  it.each([
    ['zoom 1 shows the whole map whatever the player', 1, 0.9, 0.5],
    ['zoom 4 stops a quarter-view from the edge', 4, 0.9, 0.875],
    ['zoom 4 near the other edge', 4, 0.02, 0.125],
    ['inside, the centre stays', 2, 0.6, 0.6],
  ])('%s', (_, zoom, v, expected) => {
    expect(clampCentre(v, zoom)).toBe(expected)
  })

  it('maps screen and map points both ways, holding clicks inside the map', () => {
    const view = makeView(400, 2, { x: 0.3, y: 0.7 })
    expect(toScreen(view, 0.3, 0.7)).toEqual([200, 200])
    expect(toScreen(view, 0.4, 0.7)).toEqual([280, 200])
    expect(toMap(view, 280, 200)).toEqual({ x: 0.4, y: 0.7 })
    expect(toMap(makeView(400, 1, { x: 0.5, y: 0.5 }), -30, 500)).toEqual({ x: 0, y: 1 })
  })

  it.each([
    // 240 px map: the inset rim is 108 px from the centre.
    ['round, on the inset circle', 'round', 108 * Math.SQRT1_2, 108 * Math.SQRT1_2, 1],
    ['square, in the corner of the inset square', 'square', 108, 108, 1],
    ['square, halfway to the side', 'square', 54, 20, 0.5],
    ['hexagonal, a shorter reach', 'hex', 0.86 * 108, 0, 1],
  ] as const)('%s', (_, shape, dx, dy, out) => {
    expect(edgeOut(dx, dy, 240, shape)).toBeCloseTo(out, 9)
  })

  it('hits the first route point within 14 px', () => {
    const view = makeView(500, 1, { x: 0.5, y: 0.5 })
    const route = [{ x: 0.5, y: 0.5 }, { x: 0.51, y: 0.5 }]
    expect(hitRoute(view, route, 263, 250)).toBe(0)
    expect(hitRoute(view, route, 268, 250)).toBe(1)
    expect(hitRoute(view, route, 250, 264)).toBe(-1)
  })

  it('zooms five wheel steps to 3.05 and never past 10 or below 1', () => {
    let view = makeView(800, 1, { x: 0.5, y: 0.5 })
    const step = (up: boolean) => {
      const next = wheelZoom(view, 0, 0, up)
      view = makeView(800, next.zoom, next.centre)
    }
    for (let i = 0; i < 5; i++) step(true)
    expect(view.zoom).toBeCloseTo(3.0517578125, 12)
    expect(view.zoom.toFixed(1)).toBe('3.1')
    for (let i = 0; i < 20; i++) step(true)
    expect(view.zoom).toBe(10)
    for (let i = 0; i < 30; i++) step(false)
    expect(view.zoom).toBe(1)
  })

  it('keeps the map point under the pointer, and never looks past the edge', () => {
    const view = makeView(800, 2, { x: 0.5, y: 0.5 })
    expect(wheelZoom(view, 0, 0, true).centre).toEqual({ x: 0.5, y: 0.5 })
    // The pointer at 0.3 of the box: the point under it stays under it.
    const under = toMap(view, 800 * 0.3, 800 * 0.3)
    const next = wheelZoom(view, -0.2, -0.2, true)
    const after = makeView(800, next.zoom, next.centre)
    expect(toMap(after, 800 * 0.3, 800 * 0.3).x).toBeCloseTo(under.x, 12)
    // At the corner, repeatedly: towards the corner, held inside the map.
    let v = makeView(800, 1, { x: 0.5, y: 0.5 })
    for (let i = 0; i < 12; i++) {
      const n = wheelZoom(v, 0.5, 0.5, true)
      v = makeView(800, n.zoom, n.centre)
      expect(v.cx + 0.5 / v.zoom).toBeLessThanOrEqual(1 + 1e-12)
    }
    expect(v.cx).toBeGreaterThan(0.9)
  })

  it('drags the map against the pointer at the current zoom', () => {
    expect(dragCentre({ x: 0.5, y: 0.5 }, 100, -50, 500, 2)).toEqual({ x: 0.4, y: 0.55 })
    expect(dragCentre({ x: 0.5, y: 0.5 }, 10_000, 0, 500, 2)).toEqual({ x: 0.25, y: 0.5 })
  })
})

describe('marker tweens', () => {
  const at = (x: number, y: number, angle: number): Target => ({ x, y, angle })
  const targets = (entries: [string, Target][]) => new Map(entries)

  it('starts a new marker at its target and glides a known one over 250 ms', () => {
    const t = new Tracker()
    t.update(targets([['me', at(0.1, 0.1, 0)]]), 1000)
    t.advance(1000)
    expect(t.get('me')).toEqual(at(0.1, 0.1, 0))
    t.update(targets([['me', at(0.2, 0.3, 0)]]), 1000)
    expect(t.advance(1125)).toBe(true)
    expect(t.get('me')!.x).toBeCloseTo(0.15, 12)
    expect(t.get('me')!.y).toBeCloseTo(0.2, 12)
    expect(t.advance(1250)).toBe(false)
    expect(t.get('me')).toEqual(at(0.2, 0.3, 0))
  })

  it.each([
    ['350° to 10° turns 20° clockwise', 350, 10, 370],
    ['10° to 350° turns 20° back', 10, 350, -10],
    ['0° to 180° turns half round, anticlockwise', 0, 180, -180],
    ['720° (two turns) to 90°', 720, 90, 810],
  ])('%s', (_, from, to, end) => {
    const t = new Tracker()
    t.update(targets([['f', at(0, 0, from)]]), 0)
    t.update(targets([['f', at(0, 0, to)]]), 0)
    t.advance(250)
    expect(t.get('f')!.angle).toBe(end)
  })

  it('measures how far the markers moved on screen since a snapshot', () => {
    const t = new Tracker()
    t.update(targets([['me', at(0.5, 0.5, 0)]]), 0)
    t.advance(0)
    const before = t.snapshot()
    t.update(targets([['me', at(0.51, 0.5, 0)]]), 0)
    t.advance(125)
    expect(t.shift(before, 1000)).toBeCloseTo(5, 9)
    // A turn of 90° swings the tip of an 11 px marker by about 17 px.
    t.update(targets([['me', at(0.51, 0.5, 90)]]), 250)
    t.advance(500)
    expect(t.shift(t.snapshot(), 1000)).toBe(0)
    expect(t.shift(before, 0)).toBeCloseTo((90 * Math.PI * 11) / 180, 9)
    t.update(targets([['me', at(0.51, 0.5, 90)], ['f', at(0.2, 0.2, 0)]]), 500)
    expect(t.shift(before, 1000)).toBe(Infinity)
  })

  it('keeps a running tween for an unchanged target, restarts from where it is for a new one, and drops the absent at once', () => {
    const t = new Tracker()
    t.update(targets([['me', at(0, 0, 0)], ['f', at(0.5, 0.5, 0)]]), 0)
    t.update(targets([['me', at(1, 0, 0)], ['f', at(0.5, 0.5, 0)]]), 0)
    t.advance(100)
    // Same target, angle equal modulo 360: the tween goes on.
    t.update(targets([['me', at(1, 0, 360)], ['f', at(0.5, 0.5, 0)]]), 100)
    t.advance(200)
    expect(t.get('me')!.x).toBeCloseTo(0.8, 12)
    // A new target: from the current place, at the current time.
    t.update(targets([['me', at(0, 0, 0)]]), 200)
    expect(t.get('f')).toBeUndefined()
    t.advance(325)
    expect(t.get('me')!.x).toBeCloseTo(0.4, 12)
  })
})

describe('readouts', () => {
  it.each([
    [0, '0 m'],
    [999.4, '999 m'],
    [1000, '1 km'],
    [1234, '1,2 km'],
    [12_345, '12,3 km'],
  ])('distance %d reads %s', (m, text) => {
    expect(distanceText(m)).toBe(text)
  })

  it('writes metres with grouping and counts minutes up', () => {
    expect(metreText(120.4)).toBe('120 m')
    expect(metreText(1234.5)).toBe('1.235 m')
    expect(minutesLeft(61_000, 0)).toBe(2)
    expect(minutesLeft(60_000, 0)).toBe(1)
    expect(minutesLeft(0, 5000)).toBe(0)
  })
})
