import { describe, expect, it } from 'vitest'
import { actionFailure, commandOutcome, cooldownSeconds, derive, formatClock, loadErrorOf, slotStateText, storedAgo } from './garage'

describe('garage rules', () => {
  it.each([
    [0, '00:00'],
    [9, '00:09'],
    [30, '00:30'],
    [600, '10:00'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [3700, '1:01:40'],
    [36061, '10:01:01'],
  ])('formatClock(%i) is %s', (s, text) => {
    expect(formatClock(s)).toBe(text)
  })

  it.each([
    [undefined, 1000, 0],
    [null, 1000, 0],
    [1000, 5000, 0],
    [5000, 5000, 0],
    [5001, 5000, 1],
    [6000, 5000, 1],
    [6001, 5000, 2],
  ])('cooldownSeconds(%s, %i) is %i', (time, now, s) => {
    expect(cooldownSeconds(time, now)).toBe(s)
  })

  it('counts slots that did not fail, takes the later cooldown and the whole wait of the command', () => {
    const now = 1_000_000
    const d = derive(
      {
        slots: [{ id: 'a', species: 'X' }, { id: 'b', species: 'Y', status: 'failed' }, { id: 'c', species: 'Z', status: 'storing' }],
        limit: 2,
        cooldown: { retrieveUntil: now + 10_000, storeUntil: now + 3_500 },
        command: { id: 'k', type: 'garage.retrieve', status: 'sent', slotId: 'c', createdAt: now - 20_000, executeAt: now + 10_400 },
      },
      now,
    )
    expect(d).toMatchObject({ count: 2, full: true, cooldown: 10, pending: true, isStore: false, waitLeft: 11, wholeWait: 30 })
    expect(d.commandSlot?.species).toBe('Z')
    expect(derive({ slots: [], limit: 3, command: { id: 'k', status: 'done' } }, now)).toMatchObject({ full: false, cooldown: 0, pending: false, wholeWait: 1 })
  })

  const pending = { id: 'k', status: 'pending' }
  it.each([
    ['a store that was pending and is done', pending, { id: 'k', type: 'garage.store', status: 'done' }, { tone: 'ok', text: 'Đã cất khủng long vào garage.' }],
    ['a retrieve that was sent and is done', { id: 'k', status: 'sent' }, { id: 'k', type: 'garage.retrieve', status: 'done' }, { tone: 'ok', text: 'Đã lấy khủng long, kiểm tra lại trong game.' }],
    ['a failure with its text', pending, { id: 'k', status: 'failed', phase: 'running', error: 'Máy chủ từ chối' }, { tone: 'error', text: 'Máy chủ từ chối' }],
    ['a failure without a text', pending, { id: 'k', status: 'failed' }, { tone: 'error', text: 'Lệnh không hoàn tất.' }],
    ['a command cancelled by the player', pending, { id: 'k', status: 'failed', phase: 'cancelled' }, null],
    ['another command', pending, { id: 'other', status: 'done' }, null],
    ['a command that was already done', { id: 'k', status: 'done' }, { id: 'k', status: 'done' }, null],
    ['a first reply', null, { id: 'k', status: 'done' }, null],
  ])('announces %s', (_, previous, command, notice) => {
    expect(commandOutcome(previous, command)).toEqual(notice)
  })

  it.each([
    [{ status: 200, body: { slots: [] } }, null],
    [{ status: 401, body: null }, 'Web chưa nhận đăng nhập của app. Cập nhật web hoặc đăng nhập lại launcher.'],
    [{ status: 404, body: { slots: [] } }, 'Không tải được garage.'],
    [{ status: 200, body: null }, 'Không tải được garage.'],
  ])('a garage reply %j has the load error %s', (reply, text) => {
    expect(loadErrorOf(reply)).toBe(text)
  })

  it.each([
    [{ status: 200, body: { ok: true } }, null],
    [{ status: 200, body: null }, null],
    [{ status: 200, body: { ok: false, error: 'Đang có lệnh khác' } }, 'Đang có lệnh khác'],
    [{ status: 200, body: { ok: false } }, 'dự phòng'],
    [{ status: 401, body: { error: 'bỏ qua' } }, 'Web chưa nhận đăng nhập của app.'],
    [{ status: 409, body: { error: 'Kho đầy' } }, 'Kho đầy'],
    [{ status: 500, body: null }, 'dự phòng'],
  ])('an action reply %j fails with %s', (reply, text) => {
    expect(actionFailure(reply, 'dự phòng')).toBe(text)
  })

  it.each([
    [{ status: 'failed' }, 'Thất bại'],
    [{ status: 'storing' }, 'Đang cất…'],
    [{ status: 'retrieving' }, 'Đang lấy ra…'],
    [{ status: 'stored', sex: 'M', growth: 0.756, elder: true, prime: true }, 'Đực · 76% · Elder'],
    [{ sex: 'F', growth: 1, prime: true }, 'Cái · 100% · Prime'],
    [{ sex: 'F', growth: 0.3 }, 'Cái · 30%'],
  ])('the state line of %j is %s', (slot, text) => {
    expect(slotStateText({ id: 'a', species: 'X', ...slot })).toBe(text)
  })

  const minute = 60000
  it.each([
    [20_000, 'vừa xong'],
    [-5 * minute, 'vừa xong'],
    [59 * minute, '59 phút trước'],
    [60 * minute, '1 giờ trước'],
    [1439 * minute, '23 giờ trước'],
    [1440 * minute, '1 ngày trước'],
    [5 * 1440 * minute, '5 ngày trước'],
  ])('stored %i ms ago reads %s', (ago, text) => {
    expect(storedAgo(10_000_000_000 - ago, 10_000_000_000)).toBe(text)
  })
})
