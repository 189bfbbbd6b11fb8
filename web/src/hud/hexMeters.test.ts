import { describe, expect, it } from 'vitest'
import { bleedMeter, hexMeters, particlesOf, rnd } from './hexMeters'
import type { PlayerLike } from './vitals'

const me = (over: Partial<PlayerLike> = {}): PlayerLike => ({
  dino: { growth: 0.5 },
  vitals: { health: [80, 100], stamina: [20, 100], hunger: [50, 100], thirst: [0, 0], bone: [100, 100] },
  injury: { fractured: false, bleeding: 0 },
  ...over,
})

describe('bleed meter', () => {
  it.each([
    ['bleeding with blood', { blood: [456, 1000] }, { bleeding: 2 }, { level: 0.456, text: '45,6%', label: 'Máu 45,6%, đang chảy máu', warn: true, sealed: false, falling: true, color: 'var(--color-danger)' }],
    ['bleeding with blood, clogged', { blood: [500, 1000] }, { bleeding: 1, clogged: true }, { level: 0.5, text: '50%', label: 'Máu 50%, đang chảy máu, đã cầm máu', warn: false, sealed: true }],
    ['blood, not bleeding', { blood: [1000, 1000] }, { bleeding: 0 }, { level: 1, text: '100%', label: 'Máu 100%', warn: false, falling: false, color: 'color-mix(in oklab, var(--color-danger) 45%, #7d8a80)' }],
    ['bleeding without blood, with a percentage', {}, { bleeding: 3, bleedPct: 37.6 }, { level: 0.376, text: '38%', label: 'Chảy máu 38%', warn: true }],
    ['bleeding without blood, percentage over 100', {}, { bleeding: 3, bleedPct: 140 }, { level: 1, text: '140%' }],
    ['bleeding without blood or percentage, clogged', {}, { bleeding: 2, clogged: true }, { level: 1, text: '×2', label: 'Chảy máu ×2, đã cầm máu', warn: false, sealed: true }],
    ['neither', {}, { bleeding: 0 }, { level: 1, label: 'Không chảy máu', color: 'var(--color-mute)', warn: false, text: undefined }],
  ])('%s', (_, vitals, injury, want) => {
    const m = bleedMeter(me({ vitals: { ...me().vitals, ...vitals }, injury }))
    for (const [key, value] of Object.entries(want)) {
      if (typeof value === 'number') expect(m[key as keyof typeof m]).toBeCloseTo(value, 9)
      else expect(m[key as keyof typeof m]).toEqual(value)
    }
  })
})

describe('honeycomb meters', () => {
  const keys = (list: { key: string }[]) => list.map((m) => m.key)

  it('voice off: no mic meter; nutrients only when reported', () => {
    expect(keys(hexMeters({ me: me(), voice: false, talking: false, muted: false }))).toEqual(['stamina', 'hunger', 'thirst', 'health', 'oxygen', 'bone', 'bleed', 'growth'])
    const full = hexMeters({ me: me({ vitals: { ...me().vitals, nutrients: { carbs: [1, 2], protein: [0, 1], lipids: [1, 1] } } }), voice: true, talking: false, muted: false })
    expect(keys(full).slice(8)).toEqual(['carbs', 'protein', 'lipids', 'mic'])
    expect(full.find((m) => m.key === 'carbs')).toMatchObject({ level: 0.5, glyph: 'α' })
  })

  it('without oxygen data the oxygen meter is dimmed and silent', () => {
    const [without] = hexMeters({ me: me(), voice: false, talking: false, muted: false }).filter((m) => m.key === 'oxygen')
    expect(without).toMatchObject({ dimmed: true, text: '', label: 'Oxy, chưa có dữ liệu', level: 0 })
    const [withIt] = hexMeters({ me: me({ vitals: { ...me().vitals, oxygen: [10, 100] } }), voice: false, talking: false, muted: false }).filter((m) => m.key === 'oxygen')
    expect(withIt).toMatchObject({ dimmed: false, label: 'Oxy', level: 0.1, warn: true })
    expect(withIt.text).toBeUndefined()
  })

  it('warns below a quarter and while the bone is broken; a zero maximum reads 0', () => {
    const list = hexMeters({ me: me({ injury: { fractured: true } }), voice: false, talking: false, muted: false })
    const by = Object.fromEntries(list.map((m) => [m.key, m]))
    expect([by.stamina.warn, by.hunger.warn, by.health.warn, by.thirst.warn, by.bone.warn]).toEqual([true, false, false, true, true])
    expect(by.thirst.level).toBe(0)
    expect(by.bone).toMatchObject({ label: 'Xương, đang gãy', icon: 'fracture', color: 'var(--vit-broken)' })
    expect(by.growth).toMatchObject({ mark: 0.75, level: 0.5 })
  })

  it.each([
    [false, false, { label: 'Mic', text: 'Mic', level: 0, dimmed: true, lit: false, color: 'var(--color-sage)' }],
    [true, false, { label: 'Đang nói', text: 'Nói', level: 1, dimmed: false, lit: true }],
    [false, true, { label: 'Mic tắt', text: 'Tắt', level: 0, dimmed: false, color: 'var(--color-danger)', icon: 'micOff' }],
    [true, true, { label: 'Mic tắt', text: 'Tắt', level: 0, lit: true }],
  ])('mic meter, talking %s, muted %s', (talking, muted, want) => {
    const mic = hexMeters({ me: me(), voice: true, talking, muted }).at(-1)!
    expect(mic).toMatchObject(want)
  })
})

describe('particles', () => {
  it('the same layout at every start, inside the meter', () => {
    const a = particlesOf(2, 78, false, ['bubble'], false)
    expect(particlesOf(2, 78, false, ['bubble'], false)).toEqual(a)
    expect(a).toHaveLength(4)
    expect(particlesOf(0, 115, true, ['bolt'], false)[0].size).toBeGreaterThanOrEqual(9 * 0.7)
    expect(particlesOf(5, 53, false, ['meat', 'crumb', 'crumb'], false).map((p) => p.kind)).toEqual(['meat', 'crumb', 'crumb'])
    for (const p of particlesOf(1, 60, false, ['drop'], true)) {
      expect(p.left).toBeGreaterThan(10)
      expect(p.left).toBeLessThan(90)
      expect(p.duration).toBeGreaterThanOrEqual(2)
      expect(p.duration).toBeLessThan(2.8)
      expect(p.delay).toBeLessThanOrEqual(0)
      expect(p.spin).toBe(0)
    }
    expect(particlesOf(1, 60, false, ['leaf'], false).some((p) => p.spin !== 0)).toBe(true)
  })

  it.each([0, 1, 2.5, -3, 1e4])('rnd(%d) is in [0, 1)', (x) => {
    expect(rnd(x)).toBeGreaterThanOrEqual(0)
    expect(rnd(x)).toBeLessThan(1)
  })
})
