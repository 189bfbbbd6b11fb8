import { act, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../test/fakeHost'
import {
  nextUpdateNotice,
  normalizeNotification,
  notifyToastDuration,
  refundBy,
  refundSummary,
  unreadCount,
  useNotifications,
  type Notification,
} from './notifications'

const n = (over: Partial<Notification> & { id: number }): Notification => ({
  t: 0,
  kind: 'admin',
  title: 'T',
  body: '',
  meta: {},
  important: false,
  read: false,
  ...over,
})

describe('normalizeNotification', () => {
  it.each([
    ['a list', [1], null],
    ['a text id', { id: '1', kind: 'admin', title: 't' }, null],
    ['kind "system"', { id: 1, kind: 'system', title: 't' }, null],
    ['no title', { id: 1, kind: 'admin' }, null],
    [
      'a complete entry',
      { id: 1, t: 5, kind: 'refund', title: 't', body: 'b', meta: { by: 'x' }, important: true, read: true, extra: 1 },
      { id: 1, t: 5, kind: 'refund', title: 't', body: 'b', meta: { by: 'x' }, important: true, read: true },
    ],
    [
      'loose fields',
      { id: 2, t: 7, kind: 'update', title: 't', body: 3, meta: [1], important: 'yes', read: 'no' },
      { id: 2, t: 7, kind: 'update', title: 't', body: '', meta: {}, important: false, read: false },
    ],
  ])('%s', (_name, value, expected) => {
    expect(normalizeNotification(value)).toEqual(expected)
  })
})

describe('readings of one entry', () => {
  it('counts unread entries by kind', () => {
    const list = [n({ id: 1 }), n({ id: 2, read: true }), n({ id: 3, kind: 'refund' })]
    expect([unreadCount(list), unreadCount(list, 'admin'), unreadCount(list, 'update'), unreadCount(null)]).toEqual([2, 1, 0, 0])
  })

  it('finds the next announced update after now', () => {
    const list = [
      n({ id: 1, kind: 'update', meta: { at: 500 } }),
      n({ id: 2, kind: 'update', meta: { at: 300 } }),
      n({ id: 3, kind: 'update', meta: { at: 100 } }),
      n({ id: 4, kind: 'admin', meta: { at: 200 } }),
      n({ id: 5, kind: 'update', meta: { at: '250' } }),
    ]
    expect(nextUpdateNotice(list, 150)?.id).toBe(2)
    expect(nextUpdateNotice(list, 500)).toBeNull()
  })

  it.each([
    [{ sex: 'F', growth: 0.756, reason: 'lỗi máy chủ' }, 'body', 'Cái · 76% · lỗi máy chủ'],
    [{ sex: 'M', growth: 3 }, 'thân', 'Đực · 100% · thân'],
    [{ sex: 'X', growth: Number.NaN, reason: '' }, '', ''],
    [{ growth: -1 }, '', '0%'],
  ])('refund summary of %j', (meta, body, text) => {
    expect(refundSummary(n({ id: 1, kind: 'refund', meta, body }))).toBe(text)
  })

  it('reads the refunder and the toast duration', () => {
    expect(refundBy(n({ id: 1, meta: { by: 'Admin A' } }))).toBe('Admin A')
    expect(refundBy(n({ id: 1, meta: { by: '' } }))).toBeNull()
    expect([notifyToastDuration('admin'), notifyToastDuration('refund')]).toEqual([10000, 8000])
  })
})

describe('useNotifications', () => {
  let host: ContractHost
  beforeEach(() => {
    host = installContractHost({ state: { auth: { loggedIn: true, user: sampleUser } } })
    host.state.routes['GET /api/me/notifications'] = {
      status: 200,
      body: { items: [{ id: 3, t: 300, kind: 'admin', title: 'c' }, { id: 'bad' }, { id: 1, t: 100, kind: 'update', title: 'a', read: true }] },
    }
    host.state.routes['POST /api/me/notifications/read'] = { status: 200, body: null }
  })
  afterEach(removeFakeHost)

  const flush = () => act(async () => {})

  it('loads when signed in, in the server order, leaving invalid items out, and forgets it on sign-out', async () => {
    const { result, rerender } = renderHook(({ on }) => useNotifications(on), { initialProps: { on: false } })
    await flush()
    expect(result.current.list).toBeNull()
    expect(host.state.sent).toHaveLength(0)
    rerender({ on: true })
    await flush()
    expect(result.current.list?.map((x) => x.id)).toEqual([3, 1])
    rerender({ on: false })
    expect(result.current.list).toBeNull()
  })

  it('keeps the list when a load fails or answers otherwise, and loads again when the live feed opens', async () => {
    const { result } = renderHook(() => useNotifications(true))
    await flush()
    host.state.routes['GET /api/me/notifications'] = { status: 500, body: null }
    act(() => host.emit('live://status', 'open'))
    await flush()
    expect(result.current.list).toHaveLength(2)
    expect(host.state.sent.filter((s) => s.method === 'GET')).toHaveLength(2)
  })

  it('puts live notices in place by time, replaces by id, cuts to 50 and removes revoked ones', async () => {
    const { result } = renderHook(() => useNotifications(true))
    await flush()
    act(() => host.live({ type: 'notify', id: 1, t: 400, kind: 'update', title: 'a2' }))
    expect(result.current.list?.map((x) => [x.id, x.title, x.read])).toEqual([
      [1, 'a2', false],
      [3, 'c', false],
    ])
    act(() => host.live({ type: 'notify', id: 9, kind: 'system', title: 'x' }))
    expect(result.current.list).toHaveLength(2)
    act(() => {
      for (let i = 10; i < 60; i++) host.live({ type: 'notify', id: i, t: 1000 + i, kind: 'admin', title: `n${i}` })
    })
    expect(result.current.list).toHaveLength(50)
    expect(result.current.list?.[0].id).toBe(59)
    expect(result.current.list?.some((x) => x.id === 3)).toBe(false) // the oldest fell off
    act(() => host.live({ type: 'notify-revoke', id: 59 }))
    expect(result.current.list?.[0].id).toBe(58)
  })

  it('marks read at once and tells the web service; "all" on an unknown list only sends', async () => {
    const { result } = renderHook(() => useNotifications(true))
    await flush()
    act(() => result.current.read([3]))
    expect(result.current.list?.every((x) => x.read)).toBe(true)
    await flush()
    expect(host.state.sent.at(-1)).toEqual({ method: 'POST', path: '/api/me/notifications/read', body: { ids: [3] } })

    const signedOut = renderHook(() => useNotifications(false))
    act(() => signedOut.result.current.read('all'))
    await flush()
    expect(signedOut.result.current.list).toBeNull()
    expect(host.state.sent.at(-1)?.body).toEqual({ all: true })
  })
})
