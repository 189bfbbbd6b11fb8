import { afterEach, describe, expect, it } from 'vitest'
import { newLabelState, paint, type PaintInput } from './draw'
import { mapData } from './model'
import { Tracker } from './tween'
import { makeView } from './view'
import type { DrawableZone } from './zones'

const kept = { ...mapData }
afterEach(() => Object.assign(mapData, kept))

// A recording context: the names of the calls it took, in order.
function recorder() {
  const calls: string[] = []
  const ctx = new Proxy({} as Record<string | symbol, unknown>, {
    get: (target, key) =>
      key in target ? target[key] : key === 'measureText' ? (t: string) => ({ width: t.length * 6 }) : (..._: unknown[]) => calls.push(String(key)),
    set: (target, key, value) => ((target[key] = value), true),
  })
  return { ctx: ctx as unknown as CanvasRenderingContext2D, calls }
}

const square = (x: number, y: number, half: number): DrawableZone => ({
  kind: 'patrol',
  name: '',
  pts: [
    [x - half, y - half],
    [x + half, y - half],
    [x + half, y + half],
    [x - half, y + half],
  ],
})

describe('the zones a map draws', () => {
  // A 240 px map at zoom 4 centred on the middle shows 0.375 … 0.625 of the map; a pixel is 1/960.
  const input = (): PaintInput => ({
    view: makeView(240, 4, { x: 0.5, y: 0.5 }),
    ratio: 1,
    shape: 'square',
    tracker: new Tracker(),
    zones: true,
    showFriends: false,
    friends: [],
    clan: [],
    party: null,
    route: [],
    next: 0,
    aiZones: [],
    dot: 1,
    marker: 'arrow',
    hover: null,
  })

  it.each([
    ['inside the square', square(0.5, 0.5, 0.01), true],
    ['across its edge', square(0.63, 0.5, 0.01), true],
    ['beyond its edge by less than its outline reaches', square(0.625 + 0.01 + 1.5 / 960, 0.5, 0.01), true],
    ['beyond a corner by less than its outline reaches', square(0.375 - 0.01 - 1.5 / 960, 0.375 - 0.01 - 1.5 / 960, 0.01), true],
    ['well beyond its edge', square(0.7, 0.5, 0.01), false],
    ['above it', square(0.5, 0.3, 0.01), false],
  ])('a zone %s is drawn: %s', (_, zone, drawn) => {
    Object.assign(mapData, { zones: [zone], labels: [] })
    const { ctx, calls } = recorder()
    paint(ctx, input(), newLabelState(), 0)
    expect(calls.filter((c) => c === 'lineTo').length).toBe(drawn ? 4 : 0)
  })
})
