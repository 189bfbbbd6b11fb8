import { describe, expect, it } from 'vitest'
import {
  DamageWatch,
  amountText,
  damageKind,
  defaultDamageSettings,
  motionAt,
  spawnNumber,
  withNumber,
  type DamageRecord,
  type Floating,
} from './damage'

const ME = '76561'
const hit = (id: string, over: Partial<DamageRecord> = {}): DamageRecord => ({
  id,
  amount: 10,
  source: { steamId: ME },
  target: { steamId: 'other' },
  ...over,
})
const taken = (id: string, over: Partial<DamageRecord> = {}) => hit(id, { source: { steamId: 'other' }, target: { steamId: ME }, ...over })

describe('damage kind and text', () => {
  it.each([
    [{}, 'normal'],
    [{ crit: true }, 'crit'],
    [{ crit: true, bone: true }, 'bone'],
    [{ bone: true, fracture: true, crit: true }, 'fracture'],
    [{ bleed: true, fracture: true }, 'bleed'],
  ])('%j is %s', (flags, kind) => {
    expect(damageKind(flags)).toBe(kind)
  })

  it.each([
    [12.34, false, '12'],
    [2.46, false, '2,5'],
    [3.0, false, '3'],
    [7, true, '-7'],
    [9.96, false, '10'],
    [9.94, false, '9,9'],
    [0.04, false, '0'],
    [0.25, true, '-0,3'],
    [1234.5, false, '1.235'],
  ])('%d (taken %s) reads %s', (amount, isTaken, text) => {
    expect(amountText(amount, isTaken)).toBe(text)
  })
})

describe('which records show', () => {
  const old = Array.from({ length: 50 }, (_, i) => hit(`old${i}`))

  it('the records present at the first pass are never shown', () => {
    const w = new DamageWatch()
    expect(w.next(old, ME, true, true)).toEqual([])
    expect(w.next(old, ME, true, true)).toEqual([])
  })

  it('new records, oldest first, by who dealt and who took them', () => {
    const w = new DamageWatch()
    w.next(old, ME, true, true)
    const fresh = [
      taken('e', { amount: 4, bleed: true }),
      taken('d', { amount: 6, crit: true }),
      hit('c', { amount: 0 }),
      hit('b', { amount: 3, bleed: true }),
      hit('a', { amount: 5, fracture: true }),
      hit('x', { source: { steamId: 'p' }, target: { steamId: 'q' } }),
    ]
    expect(w.next([...fresh, ...old].slice(0, 50), ME, true, true)).toEqual([
      { amount: 5, kind: 'fracture', down: false },
      { amount: 3, kind: 'bleed', down: false },
      { amount: 6, kind: 'incoming', down: true },
      { amount: 4, kind: 'bleed', down: true },
    ])
  })

  it.each([
    ['damage taken off: only damage dealt', true, false, 'me', [{ amount: 10, kind: 'normal', down: false }]],
    ['disabled: nothing', false, true, 'me', []],
    ['own id unknown: nothing', true, true, null, []],
  ])('%s', (_, enabled, incoming, me, want) => {
    const w = new DamageWatch()
    w.next([], ME, true, true)
    expect(w.next([hit('a'), taken('b')], me ? ME : null, enabled, incoming)).toEqual(want)
  })

  it('records that came while disabled are not replayed on enabling', () => {
    const w = new DamageWatch()
    w.next([], ME, true, true)
    w.next([hit('a')], ME, false, true)
    expect(w.next([hit('a')], ME, true, true)).toEqual([])
    expect(w.next([hit('b'), hit('a')], ME, true, true)).toHaveLength(1)
  })
})

describe('spawning', () => {
  const frame = { width: 1000, height: 600, s: 0.5, preview: false }
  const mid = () => 0.5

  it('five hits within 300 ms stack at 0, 28, 56, 84, 0 times the scale', () => {
    const opts = { ...defaultDamageSettings, scale: 1.5, offset: 0 }
    let live: Floating[] = []
    const ys: number[] = []
    for (let i = 0; i < 5; i++) {
      const f = spawnNumber(live, { amount: 1, kind: 'normal', down: false }, opts, { ...frame, s: 1 }, 1000 + i * 50, mid)
      live = withNumber(live, f)
      ys.push(300 - f.y)
    }
    expect(ys).toEqual([0, 42, 84, 126, 0])
    // Falling numbers stack apart from rising ones, and a pause resets the stack.
    expect(spawnNumber(live, { amount: 1, kind: 'incoming', down: true }, opts, { ...frame, s: 1 }, 1240, mid).y).toBe(370)
    expect(300 - spawnNumber(live, { amount: 1, kind: 'normal', down: false }, opts, { ...frame, s: 1 }, 1600, mid).y).toBe(0)
  })

  it.each([
    ['rising', false, false, 0.5, 500, 276],
    ['rising, jitter at the low end', false, false, 0, 487.5, 276],
    ['falling', true, false, 0.5, 542.5, 335],
    ['rising in preview', false, true, 0.5, 500, 315],
    ['falling in preview', true, true, 0.5, 542.5, 295],
  ])('%s', (_, down, preview, r, x, y) => {
    const f = spawnNumber([], { amount: 3, kind: down ? 'incoming' : 'crit', down }, defaultDamageSettings, { ...frame, preview }, 0, () => r)
    expect(f.x).toBeCloseTo(x, 9)
    expect(f.y).toBeCloseTo(y, 9)
    expect(f.text).toBe(down ? '-3' : '3')
    expect(f.life).toBeCloseTo(down ? 1 : 1.2, 9)
  })

  it('keeps at most 20, dropping the oldest', () => {
    let live: Floating[] = []
    for (let i = 0; i < 25; i++) live = withNumber(live, { text: String(i), kind: 'normal', down: false, born: i, x: 0, y: 0, life: 1 })
    expect(live).toHaveLength(20)
    expect(live[0].text).toBe('5')
    expect(live[19].text).toBe('24')
  })
})

describe('motion over a life of 1 s', () => {
  it.each([
    ['born', 0, 'normal', false, { alpha: 1, pop: 1.4, dx: 0, dy: 0 }],
    ['half the pop', 0.05, 'normal', false, { alpha: 1, pop: 1.2, dx: 0, dy: -3 }],
    ['rising', 0.5, 'normal', false, { alpha: 1, pop: 1, dx: 0, dy: -30 }],
    ['falling', 0.5, 'incoming', true, { alpha: 1, pop: 1, dx: 0, dy: 18 }],
    ['fading', 0.85, 'normal', false, { alpha: 0.5, pop: 1, dx: 0, dy: -51 }],
    ['gone', 1, 'normal', false, { alpha: 0, pop: 1, dx: 0, dy: -60 }],
    ['a crit shakes', 0.02, 'crit', false, { alpha: 1, pop: 1.32, dx: 4 * Math.sin(1.4) * 0.92, dy: -1.2 }],
    ['the shake settles', 0.25, 'crit', false, { alpha: 1, pop: 1, dx: 0, dy: -15 }],
  ] as const)('%s', (_, t, kind, down, want) => {
    const m = motionAt(t, 1, kind, down)
    for (const key of ['alpha', 'pop', 'dx', 'dy'] as const) expect(m[key]).toBeCloseTo(want[key], 9)
  })
})
