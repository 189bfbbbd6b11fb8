import { act, cleanup, render, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Settings } from '../ipc/types'
import { installContractHost, removeFakeHost, type ContractHost } from '../test/fakeHost'
import { useSettings, type SettingsEdit } from './settings'

const toastError = vi.hoisted(() => vi.fn())
vi.mock('sonner', () => ({ toast: { error: toastError, success: vi.fn() } }))

let host: ContractHost
beforeEach(() => {
  host = installContractHost()
  toastError.mockReset()
})
afterEach(() => {
  // The store is page-wide: every case leaves it unwatched.
  cleanup()
  removeFakeHost()
  vi.useRealTimers()
})

const flush = () => act(async () => {})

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

  it('replays a waiting edit onto a record the other window saved meanwhile', async () => {
    vi.useFakeTimers()
    const { result } = renderHook(() => useSettings())
    await act(() => vi.advanceTimersByTimeAsync(0))
    act(() => result.current[1](setKills(true)))
    const theirs = structuredClone(host.state.settings)
    theirs.overlay.minimap.size = 300
    host.state.settings = structuredClone(theirs)
    act(() => host.emit('settings://changed', theirs))
    expect(result.current[0]?.overlay.kills).toBe(true)
    expect(result.current[0]?.overlay.minimap.size).toBe(300)
    await act(() => vi.advanceTimersByTimeAsync(300))
    expect(saves()).toHaveLength(1)
    expect([host.state.settings.overlay.kills, host.state.settings.overlay.minimap.size]).toEqual([true, 300])
  })

  // The other window's save can reach the host after this page last heard from
  // it but before this page's save: the save names the record its edits were
  // made on, so the host writes only this page's change over the other's.
  it('keeps a save from the other window that crossed this one', async () => {
    vi.useFakeTimers()
    const { result } = renderHook(() => useSettings())
    await act(() => vi.advanceTimersByTimeAsync(0))
    const loaded = structuredClone(host.state.settings)
    act(() => result.current[1](setKills(true)))
    host.state.settings.overlay.minimap.size = 300 // saved there; its event is still on its way
    await act(() => vi.advanceTimersByTimeAsync(300))
    const sent = host.calls.filter((c) => c.cmd === 'save_settings').map((c) => c.args as { basedOn?: Settings })
    expect(sent).toHaveLength(1)
    expect(sent[0].basedOn).toEqual(loaded)
    expect([host.state.settings.overlay.kills, host.state.settings.overlay.minimap.size]).toEqual([true, 300])
    expect([result.current[0]?.overlay.kills, result.current[0]?.overlay.minimap.size]).toEqual([true, 300])
  })

  it('names the last record the host sent, not its own edited copy', async () => {
    vi.useFakeTimers()
    const { result } = renderHook(() => useSettings())
    await act(() => vi.advanceTimersByTimeAsync(0))
    act(() => result.current[1](setKills(true)))
    const theirs = structuredClone(host.state.settings)
    theirs.overlay.prime = false
    host.state.settings = structuredClone(theirs)
    act(() => host.emit('settings://changed', theirs))
    await act(() => vi.advanceTimersByTimeAsync(300))
    const sent = host.calls.filter((c) => c.cmd === 'save_settings').map((c) => c.args as { basedOn?: Settings })
    expect(sent.map((s) => s.basedOn)).toEqual([theirs])
  })

  it('is one copy and one subscription for the whole page, dropped when the last reader leaves', async () => {
    const a = renderHook(() => useSettings())
    const b = renderHook(() => useSettings())
    await flush()
    expect(host.listeners('settings://changed')).toBe(1)
    expect(host.calls.filter((c) => c.cmd === 'get_settings')).toHaveLength(1)
    expect(a.result.current[0]).toBe(b.result.current[0])
    a.unmount()
    expect(host.listeners('settings://changed')).toBe(1)
    b.unmount()
    expect(host.listeners('settings://changed')).toBe(0)
  })
})
