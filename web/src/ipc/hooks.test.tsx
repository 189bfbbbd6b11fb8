import { act, render, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { events } from './commands'
import type { Settings } from './types'
import { installContractHost, removeFakeHost, type ContractHost } from '../test/fakeHost'
import { useAuth, useData, useEvent, useSettings, type SettingsEdit } from './hooks'

const toastError = vi.hoisted(() => vi.fn())
vi.mock('sonner', () => ({ toast: { error: toastError, success: vi.fn() } }))

let host: ContractHost
beforeEach(() => {
  host = installContractHost()
  toastError.mockReset()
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

describe('useAuth', () => {
  it('is null at first, then the answer, then every change', async () => {
    const { result } = renderHook(() => useAuth())
    expect(result.current).toBeNull()
    await flush()
    expect(result.current).toEqual({ loggedIn: false, user: null })
    await act(async () => {
      await window.__ORVANE__!.invoke('login')
    })
    expect(result.current?.loggedIn).toBe(true)
  })

  it('counts a failed query as signed out', async () => {
    installContractHost({ overrides: { auth_status: () => { throw 'x' } } })
    const { result } = renderHook(() => useAuth())
    await flush()
    expect(result.current).toEqual({ loggedIn: false, user: null })
  })
})

describe('useSettings', () => {
  const setKills =
    (on: boolean): SettingsEdit =>
    (s) => ({ ...s, overlay: { ...s.overlay, kills: on } })
  const setPrime =
    (on: boolean): SettingsEdit =>
    (s) => ({ ...s, overlay: { ...s.overlay, prime: on } })
  const setSize =
    (size: number): SettingsEdit =>
    (s) => ({ ...s, overlay: { ...s.overlay, minimap: { ...s.overlay.minimap, size } } })

  const saves = () => host.calls.filter((c) => c.cmd === 'save_settings').map((c) => (c.args as { settings: Settings }).settings)

  it('shows edits at once and sends one save with the last state 300 ms after five quick edits', async () => {
    vi.useFakeTimers()
    const { result } = renderHook(() => useSettings())
    expect(result.current[0]).toBeNull()
    act(() => result.current[1](setKills(true))) // ignored while unknown
    await act(() => vi.advanceTimersByTimeAsync(0))
    for (const size of [130, 140, 150, 160, 170]) {
      act(() => result.current[1](setSize(size)))
      await act(() => vi.advanceTimersByTimeAsync(50))
    }
    expect(result.current[0]?.overlay.minimap.size).toBe(170)
    expect(saves()).toHaveLength(0)
    await act(() => vi.advanceTimersByTimeAsync(300))
    expect(saves()).toHaveLength(1)
    expect(saves()[0].overlay.minimap.size).toBe(170)
    expect(saves()[0].overlay.kills).toBe(false)
    expect(host.state.settings.overlay.minimap.size).toBe(170)
  })

  it('shows a failed save as a toast with the host text and keeps the edit', async () => {
    vi.useFakeTimers()
    host.state.saveError = 'đĩa đầy'
    const { result } = renderHook(() => useSettings())
    await act(() => vi.advanceTimersByTimeAsync(0))
    act(() => result.current[1](setKills(true)))
    await act(() => vi.advanceTimersByTimeAsync(300))
    expect(toastError).toHaveBeenCalledWith('Không lưu được cài đặt: đĩa đầy')
    expect(result.current[0]?.overlay.kills).toBe(true)
  })

  it('takes saves made elsewhere when no edit waits', async () => {
    const a = renderHook(() => useSettings())
    const b = renderHook(() => useSettings())
    await flush()
    await act(async () => {
      b.result.current[1](setPrime(false))
      await new Promise((r) => setTimeout(r, 350))
    })
    expect(a.result.current[0]?.overlay.prime).toBe(false)
  })

  // Two copies, as the launcher page and the in-game menu hold them: an edit
  // waiting for its save must not write its stale rest of the record over a
  // save that the other made meanwhile.
  it('keeps a change saved elsewhere while an edit here waits for its save', async () => {
    vi.useFakeTimers()
    const launcher = renderHook(() => useSettings())
    const menu = renderHook(() => useSettings())
    await act(() => vi.advanceTimersByTimeAsync(0))

    act(() => launcher.result.current[1](setKills(true)))
    await act(() => vi.advanceTimersByTimeAsync(100))
    act(() => menu.result.current[1](setSize(300)))
    await act(() => vi.advanceTimersByTimeAsync(200)) // the launcher's save goes out
    await act(() => vi.advanceTimersByTimeAsync(100)) // then the menu's

    expect(host.state.settings.overlay.kills).toBe(true)
    expect(host.state.settings.overlay.minimap.size).toBe(300)
    for (const view of [launcher, menu]) {
      expect(view.result.current[0]?.overlay.kills).toBe(true)
      expect(view.result.current[0]?.overlay.minimap.size).toBe(300)
    }
  })

  it('does not let a late first answer overwrite a newer change event', async () => {
    let answer!: (s: Settings) => void
    host = installContractHost({ overrides: { get_settings: () => new Promise((r) => (answer = r)) } })
    const { result } = renderHook(() => useSettings())
    await flush()
    const stale = structuredClone(host.state.settings)
    const newer = structuredClone(host.state.settings)
    newer.overlay.kills = true
    act(() => host.emit('settings://changed', newer))
    await act(async () => answer(stale))
    expect(result.current[0]?.overlay.kills).toBe(true)
  })

  it('sends a waiting edit when the component goes away', async () => {
    vi.useFakeTimers()
    const { result, unmount } = renderHook(() => useSettings())
    await act(() => vi.advanceTimersByTimeAsync(0))
    act(() => result.current[1](setKills(true)))
    unmount()
    expect(saves()).toHaveLength(1)
    await vi.runAllTimersAsync()
    expect(saves()).toHaveLength(1)
  })

  it('renders each edit through one component at once', async () => {
    function Kills() {
      const [s, update] = useSettings()
      return (
        <button onClick={() => update(setKills(!s?.overlay.kills))}>{s ? String(s.overlay.kills) : '…'}</button>
      )
    }
    const view = render(<Kills />)
    await flush()
    expect(view.container.textContent).toBe('false')
    act(() => view.container.querySelector('button')!.click())
    expect(view.container.textContent).toBe('true')
  })
})
