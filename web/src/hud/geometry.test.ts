import { describe, expect, it } from 'vitest'
import { hexHeight, hudScaleFor, interfaceScale, spotOf } from './geometry'
import { directionOf, fractionOf, headingOf, percentOf, primeText, unwrapAngle, vitalItems } from './vitals'

describe('HUD scale', () => {
  it.each([
    ['1280 x 720 at ratio 1', 1280, 720, 1, 0.66],
    ['2560 x 1440 at ratio 1', 2560, 1440, 1, 1.3333],
    ['1280 x 720 CSS px at ratio 1.5 (1080 device px)', 1280, 720, 1.5, 0.6667],
    ['600 px high: between 576 and 720', 1000, 600, 1, 0.5517],
    ['1920 x 1080', 1920, 1080, 1, 1],
    ['below the table: proportional to 576', 800, 288, 1, 0.265],
    ['between 1050 and 1080', 1920, 1065, 1, 0.935],
    ['portrait window uses its width', 700, 1200, 1, 0.6419],
    ['a missing ratio reads as 1', 1280, 720, 0, 0.66],
  ])('%s', (_, w, h, ratio, want) => {
    expect(hudScaleFor(w, h, ratio)).toBeCloseTo(want, 4)
  })

  it('never falls when the window grows', () => {
    let last = 0
    for (let p = 300; p <= 2200; p += 7) {
      const s = interfaceScale(p)
      expect(s).toBeGreaterThanOrEqual(last)
      last = s
    }
  })
})

describe('placing an element on the game HUD', () => {
  it.each([
    ['stamina at scale 1', 1737, 959, 115, 1, { right: 125.5, bottom: 54.6 }],
    ['stamina at scale 0.5', 1737, 959, 115, 0.5, { right: 62.75, bottom: 27.3 }],
    ['a tile in the corner', 1892, 723, 53, 1, { right: 1.5, bottom: 326.4 }],
  ])('%s', (_, x, y, w, s, want) => {
    const spot = spotOf(x, y, w, hexHeight(w), s)
    expect(spot.right).toBeCloseTo(want.right, 1)
    expect(spot.bottom).toBeCloseTo(want.bottom, 1)
    expect(spot.width).toBeCloseTo(w * s, 6)
    expect(spot.height).toBeCloseTo(hexHeight(w) * s, 6)
  })
})

describe('vitals', () => {
  it.each([
    [[50, 100], 0.5, 50],
    [[1640, 2000], 0.82, 82],
    [[5, 0], 0, 0],
    [[5, -3], 0, 0],
    [[150, 100], 1, 100],
    [[-4, 100], 0, 0],
    [[2, 3], 2 / 3, 67],
    [undefined, 0, 0],
    ['junk', 0, 0],
  ])('pair %j: fraction %d, %d%%', (pair, fraction, pct) => {
    expect(fractionOf(pair)).toBeCloseTo(fraction, 9)
    expect(percentOf(pair)).toBe(pct)
  })

  it('low vitals and a broken bone warn; the broken bone changes colour and icon', () => {
    const items = vitalItems({
      vitals: { health: [24, 100], stamina: [25, 100], hunger: [0, 0], thirst: [90, 100], bone: [0, 100] },
      injury: { fractured: false },
    })
    expect(items.map((i) => [i.key, i.warn])).toEqual([
      ['health', true],
      ['stamina', false],
      ['hunger', true],
      ['thirst', false],
      ['bone', true],
    ])
    expect(items[4]).toMatchObject({ icon: 'fracture', color: 'var(--vit-broken)' })
    const whole = vitalItems({ vitals: { bone: [100, 100] }, injury: { fractured: false } })[4]
    expect(whole).toMatchObject({ icon: 'bone', color: 'var(--vit-bone)', warn: false })
  })

  it.each([
    [0, 90, 'E'],
    [-90, 0, 'N'],
    [260, 350, 'N'],
    [-67.5, 22.5, 'NE'],
    [90, 180, 'S'],
    [-450, 0, 'N'],
  ])('yaw %d: heading %d, %s', (yaw, heading, name) => {
    expect(headingOf(yaw)).toBeCloseTo(heading, 9)
    expect(directionOf(headingOf(yaw))).toBe(name)
  })

  it.each([
    ['350 to 10 turns 20 degrees clockwise', 350, 10, 370],
    ['10 to 350 turns 20 degrees back', 10, 350, -10],
    ['from an unwrapped 730 to 20', 730, 20, 740],
    ['half a turn goes back', 0, 180, -180],
  ])('%s', (_, last, next, want) => {
    expect(unwrapAngle(last, next)).toBe(want)
  })

  it.each([
    [{ elder: true, prime: true }, 'Elder'],
    [{ prime: true }, 'Prime'],
    [{}, 'Prime 0/5'],
    [{ primeObjectives: { sanctuary: true, bornFromEgg: true } }, 'Prime 2/5'],
    [{ primeObjectives: { completed: 8 } }, 'Prime 5/5'],
  ])('Prime text of %j', (dino, want) => {
    expect(primeText(dino)).toBe(want)
  })
})
