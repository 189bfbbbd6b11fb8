import { act, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { events } from './commands'
import { installContractHost, removeFakeHost, type ContractHost } from '../test/fakeHost'
import { useData, useEvent } from './hooks'

let host: ContractHost
beforeEach(() => {
  host = installContractHost()
})
afterEach(() => {
  removeFakeHost()
  vi.useRealTimers()
})

const flush = () => act(async () => {})

describe('useEvent', () => {
  it('calls the latest handler and unsubscribes on unmount, also before the subscription is in place', async () => {
    const seen: string[] = []
    const { rerender, unmount } = renderHook(({ tag }) => useEvent(events.liveStatus, (s) => seen.push(`${tag}:${s}`)), {
      initialProps: { tag: 'a' },
    })
    await flush()
    rerender({ tag: 'b' })
    act(() => host.emit('live://status', 'open'))
    expect(seen).toEqual(['b:open'])
    unmount()
    host.emit('live://status', 'off')
    expect(seen).toEqual(['b:open'])
    expect(host.listeners('live://status')).toBe(0)

    const early = renderHook(() => useEvent(events.liveStatus, () => seen.push('late')))
    early.unmount()
    await flush()
    expect(host.listeners('live://status')).toBe(0)
  })
})

describe('useData', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: 0 })
  })

  it('loads at once and on every interval, and shows errors as text while keeping the data', async () => {
    let n = 0
    let failNext = false
    const loader = vi.fn(async () => {
      if (failNext) throw 'Lỗi kết nối, hãy thử lại.'
      return ++n
    })
    const { result } = renderHook(() => useData(loader, true, 60_000))
    await act(() => vi.advanceTimersByTimeAsync(0))
    expect(result.current).toMatchObject({ data: 1, error: null })
    await act(() => vi.advanceTimersByTimeAsync(60_000))
    expect(result.current.data).toBe(2)
    failNext = true
    await act(() => vi.advanceTimersByTimeAsync(60_000 + 1000 + 3000 + 8000))
    expect(result.current).toMatchObject({ data: 2, error: 'Lỗi kết nối.' })
    failNext = false
    act(() => result.current.retry())
    expect(result.current.error).toBeNull()
    await act(() => vi.advanceTimersByTimeAsync(0))
    expect(result.current).toMatchObject({ data: 3, error: null })
  })

  it('runs one load at a time: a reload or a live reconnect during a load joins it', async () => {
    let finish!: (v: string) => void
    const loader = vi.fn(() => new Promise<string>((r) => (finish = r)))
    const { result } = renderHook(() => useData(loader))
    await act(() => vi.advanceTimersByTimeAsync(0))
    act(() => result.current.reload())
    act(() => host.emit('live://status', 'open'))
    expect(loader).toHaveBeenCalledTimes(1)
    await act(async () => finish('x'))
    expect(result.current.data).toBe('x')
    act(() => host.emit('live://status', 'open'))
    act(() => host.emit('live://status', 'reconnecting'))
    expect(loader).toHaveBeenCalledTimes(2)
  })

  it('ends a load between attempts on unmount without setting an error', async () => {
    const loader = vi.fn(async () => {
      throw 'down'
    })
    const { result, unmount } = renderHook(() => useData(loader))
    await act(() => vi.advanceTimersByTimeAsync(500))
    const before = result.current
    unmount()
    await vi.runAllTimersAsync()
    expect(loader).toHaveBeenCalledTimes(1)
    expect(before.error).toBeNull()
  })

  it('does nothing while disabled and keeps what it had', async () => {
    const loader = vi.fn(async () => 'v')
    const { result, rerender } = renderHook(({ on }) => useData(loader, on), { initialProps: { on: true } })
    await act(() => vi.advanceTimersByTimeAsync(0))
    rerender({ on: false })
    act(() => {
      result.current.reload()
      result.current.retry()
      host.emit('live://status', 'open')
    })
    expect(loader).toHaveBeenCalledTimes(1)
    expect(result.current.data).toBe('v')
  })
})
