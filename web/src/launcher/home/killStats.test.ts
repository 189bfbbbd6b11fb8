import { describe, expect, it, vi } from 'vitest'
import { DAY_MS, dayKills, killAgeText, killBuckets, killChange } from './killStats'

vi.stubEnv('TZ', 'Asia/Ho_Chi_Minh')
// 15:40 local time.
const now = new Date(2024, 11, 12, 15, 40, 0).getTime()
const H = 3_600_000
const kill = (id: string, ago: number) => ({ id, t: now - ago })
const kills = (prefix: string, n: number, from: number, span: number) =>
  Array.from({ length: n }, (_, i) => kill(`${prefix}${i}`, from + (span * i) / n))

describe('the last day of kills', () => {
  it('keeps one kill per id, the live one, newest first, and nothing 24 hours old', () => {
    const loaded = [kill('a', 2 * H), kill('b', DAY_MS), kill('c', DAY_MS - 60000)]
    const live = [{ ...kill('a', 2 * H), live: true }, kill('d', 1000)]
    const list = dayKills(loaded, live, now)
    expect(list.map((k) => k.id)).toEqual(['d', 'a', 'c'])
    expect(list[1]).toMatchObject({ live: true })
  })

  it.each([
    ['30 against 20', [...kills('n', 30, 0, 11 * H), ...kills('o', 20, 13 * H, 10 * H)], 30, 50],
    ['10 against 20', [...kills('n', 10, 0, 11 * H), ...kills('o', 20, 13 * H, 10 * H)], 10, -50],
    ['nothing older than 12 hours', kills('n', 8, 0, 11 * H), 8, null],
  ])('compares the halves: %s', (_, list, last12, change) => {
    expect(killChange(list, now)).toEqual({ last12, change })
  })

  it.each([
    ['6', 12, '10:00', '15:30', '15:30 – 16:00'],
    ['12', 12, '04:00', '15:00', '15:00 – 16:00'],
    ['24', 24, '16:00', '15:00', '15:00 – 16:00'],
  ] as const)('range %s has %i buckets from %s to %s', (range, count, first, last, lastTip) => {
    const buckets = killBuckets([], range, now)
    expect(buckets).toHaveLength(count)
    expect(buckets[0].label).toBe(first)
    expect(buckets.at(-1)).toEqual({ label: last, tip: lastTip, kills: 0 })
  })

  it('counts each kill in its bucket and drops those before the first', () => {
    const buckets = killBuckets([kill('a', 5 * 60000), kill('b', 9 * 60000), kill('c', 25 * 60000), kill('d', 7 * H)], '6', now)
    expect(buckets.at(-1)!.kills).toBe(2) // 15:30 to 16:00
    expect(buckets.at(-2)!.kills).toBe(1)
    expect(buckets.reduce((n, b) => n + b.kills, 0)).toBe(3)
  })

  it.each([
    [20000, 'vừa xong'],
    [12 * 60000, '12 phút trước'],
    [23.9 * H, '23 giờ trước'],
  ])('a kill %i ms ago reads %s', (ago, text) => {
    expect(killAgeText(now - ago, now)).toBe(text)
  })
})
