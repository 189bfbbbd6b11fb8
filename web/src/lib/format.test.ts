import { describe, expect, it, vi } from 'vitest'
import {
  causeInfo,
  clockText,
  formatDuration,
  humanize,
  isToday,
  killerLabel,
  killerText,
  meterNumber,
  meterPercent,
  relativeTime,
} from './format'
import { stepToZoom, stepZoom, zoomLabel, zoomToStep } from './zoom'

// Fixed zone and a fixed now: Thursday 12 December 2024, 15:30 local time.
vi.stubEnv('TZ', 'Asia/Ho_Chi_Minh')
const now = new Date(2024, 11, 12, 15, 30, 0).getTime()
const at = (d: number, h: number, m: number, s = 0) => new Date(2024, 11, d, h, m, s).getTime()

describe('relativeTime', () => {
  it('runs in the fixed zone', () => {
    expect(new Date(now).getTimezoneOffset()).toBe(-420)
  })

  it.each([
    ['in the future', now + 5000, 'vừa xong'],
    ['59 s ago', now - 59_000, 'vừa xong'],
    ['60 s ago', now - 60_000, '1 phút trước'],
    ['59 min 59 s ago', now - 3_599_000, '59 phút trước'],
    ['1 h ago', now - 3_600_000, '1 giờ trước'],
    ['just after midnight', at(12, 0, 0), '15 giờ trước'],
    ['just before midnight', at(11, 23, 59), 'Hôm qua 23:59'],
    ['21:05 yesterday', at(11, 21, 5), 'Hôm qua 21:05'],
    ['yesterday at midnight', at(11, 0, 0), 'Hôm qua 00:00'],
    ['10 December', at(10, 8, 0), '10/12'],
    ['last year', new Date(2023, 0, 3, 9).getTime(), '03/01'],
  ])('%s', (_name, t, text) => {
    expect(relativeTime(t, now)).toBe(text)
  })

  it('tells today and clock times apart', () => {
    expect([isToday(at(12, 0, 0), now), isToday(at(11, 23, 59, 59), now)]).toEqual([true, false])
    expect(clockText(at(12, 7, 4))).toBe('07:04')
  })
})

describe('formatDuration', () => {
  it.each([
    [0, '0:00'],
    [1, '0:01'],
    [999, '0:01'],
    [1000, '0:01'],
    [61_000, '1:01'],
    [3_599_000, '59:59'],
    [3_600_000, '1:00:00'],
    [3_661_500, '1:01:02'],
    [-5000, '0:00'],
  ])('%i ms -> %s', (ms, text) => {
    expect(formatDuration(ms)).toBe(text)
  })
})

describe('kill texts', () => {
  it.each([
    [{ kind: 'env' }, 'Môi trường'],
    [{ kind: 'player', name: 'Rex' }, 'Rex'],
    [{ kind: 'player', name: '' }, 'AI · ?'],
    [{ kind: 'ai', class: 'Deinosuchus' }, 'AI · Deinosuchus'],
    [{ kind: 'ai' }, 'AI · ?'],
  ])('killerLabel %j', (actor, text) => {
    expect(killerLabel(actor)).toBe(text)
  })

  it.each([
    [{ kind: 'player', name: 'Rex' }, 'player', 'Rex'],
    [{ kind: 'env' }, 'fall', 'Té ngã'],
    [null, 'drown', 'Chết đuối'],
    [undefined, 'meteor', 'Môi trường'],
    [undefined, 'toString', 'Môi trường'],
  ])('killerText with killer %j and cause %s', (killer, cause, text) => {
    expect(killerText({ killer, cause })).toBe(text)
  })

  it('gives the icon of a cause', () => {
    expect(causeInfo('garage')).toEqual({ label: 'Cất kho', icon: 'garage' })
    expect(causeInfo(42)).toEqual({ label: 'Môi trường', icon: 'leaf' })
  })
})

describe('kit numbers', () => {
  it.each([
    [150.55, '151'],
    [12.34, '12,3'],
    [50, '50'],
    [1234.4, '1.234'],
    [0.05, '0,1'],
  ])('meterNumber(%d) = %s', (v, text) => {
    expect(meterNumber(v)).toBe(text)
  })

  it('writes percentages with a decimal comma', () => {
    expect([meterPercent(0.5), meterPercent(0.1234), meterPercent(1)]).toEqual(['50%', '12,3%', '100%'])
  })

  it.each([
    ['bornFromEgg', 'Born From Egg'],
    ['hunger_rate--max', 'Hunger Rate Max'],
    ['  _elder_ ', 'Elder'],
    ['HP', 'HP'],
  ])('humanize(%s) = %s', (text, out) => {
    expect(humanize(text)).toBe(out)
  })
})

describe('zoom steps', () => {
  it.each([
    [3, 1, 3.36],
    [32, 1, 32],
    [1, -1, 1],
    [3.36, -1, 2.83],
    [0.5, 1, 1.19],
    [100, -1, 26.91],
  ] as const)('stepZoom(%d, %i) = %d', (zoom, dir, out) => {
    expect(stepZoom(zoom, dir)).toBe(out)
  })

  it('labels and converts', () => {
    expect([zoomLabel(3.36), zoomLabel(16), zoomLabel(9.96), zoomLabel(1)]).toEqual(['×3,4', '×16', '×10', '×1'])
    expect([zoomToStep(3), zoomToStep(1), zoomToStep(64), stepToZoom(5)]).toEqual([1.5, 0, 5, 32])
  })
})
