import { act, render, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installContractHost, removeFakeHost, type ContractHost } from '../test/fakeHost'

// The stores live for the page's lifetime, so every case loads them afresh.
async function load() {
  vi.resetModules()
  const pause = await import('./pause')
  const stores = await import('./liveStore')
  return { ...pause, ...stores }
}

let host: ContractHost
beforeEach(() => {
  host = installContractHost()
})
afterEach(() => {
  removeFakeHost()
  vi.useRealTimers()
})

const kill = (id: string) => ({ type: 'kill', id, victim: { kind: 'ai' } })
const flush = () => act(async () => {})

describe('pausable store', () => {
  it('attaches once, on the first subscribe, and stays attached after every listener left', async () => {
    const { createPausableStore } = await load()
    const attach = vi.fn()
    const store = createPausableStore(0, attach)
    expect(attach).not.toHaveBeenCalled()
    store.subscribe(() => {})()
    store.subscribe(() => {})
    expect(attach).toHaveBeenCalledTimes(1)
  })

  it('folds every change while paused and notifies once on resume', async () => {
    const { liveStore, setPaused } = await load()
    const listener = vi.fn()
    liveStore.subscribe(listener)
    await flush()
    setPaused(true)
    for (let i = 0; i < 10; i++) host.live(kill(`k${i}`))
    expect(listener).not.toHaveBeenCalled()
    expect(liveStore.get().kills).toHaveLength(10)
    setPaused(true)
    setPaused(false)
    expect(listener).toHaveBeenCalledTimes(1)
    setPaused(true)
    setPaused(false)
    expect(listener).toHaveBeenCalledTimes(1) // nothing held the second time
    host.live(kill('k10'))
    expect(listener).toHaveBeenCalledTimes(2)
  })
})

describe('primeStores', () => {
  it('attaches both stores before any component reads them', async () => {
    const { primeStores, liveStore, voiceStore } = await load()
    primeStores()
    await flush()
    host.live(kill('early'))
    host.emit('voice://state', { status: 'open', talking: false, level: -60 })
    expect(liveStore.get().kills[0].id).toBe('early')
    expect(voiceStore.get()).toMatchObject({ status: 'open' })
  })
})

describe('useLive', () => {
  it('re-renders on each change, and without subscribing when disabled', async () => {
    const { useLive, primeStores } = await load()
    primeStores()
    await flush()
    let renders = 0
    function Kills({ enabled }: { enabled: boolean }) {
      renders += 1
      return <span>{useLive(enabled).kills.length}</span>
    }
    const on = render(<Kills enabled />)
    act(() => host.live(kill('a')))
    expect(on.container.textContent).toBe('1')
    on.unmount()
    const off = render(<Kills enabled={false} />)
    const before = renders
    act(() => host.live(kill('b')))
    expect(renders).toBe(before)
    expect(off.container.textContent).toBe('1')
    act(() => host.live({ type: 'weather' }))
    expect(renders).toBe(before)
  })
})

describe('useLivePart', () => {
  it('re-renders only when its own part changes', async () => {
    const { useLivePart, primeStores } = await load()
    primeStores()
    await flush()
    let renders = 0
    function Kills() {
      renders += 1
      return <span>{useLivePart('kills').length}</span>
    }
    const view = render(<Kills />)
    const cases: [string, unknown, number][] = [
      ['a kill', kill('a'), 1],
      ['the same kill again', kill('a'), 0],
      ['a friend', { type: 'friend', steamId: '7656', online: true }, 0],
      ['the server', { type: 'server', name: 'S', online: 3, maxPlayers: 100 }, 0],
      ['an unknown message', { type: 'weather' }, 0],
      ['another kill', kill('b'), 1],
    ]
    for (const [what, message, more] of cases) {
      const before = renders
      act(() => host.live(message))
      expect(renders - before, what).toBe(more)
    }
    expect(view.container.textContent).toBe('2')
  })
})

describe('useLiveStatus', () => {
  it('starts connecting, then takes the answer and every event', async () => {
    const { useLiveStatus } = await load()
    let subscribedWhenAsked = -1
    host = installContractHost({
      overrides: {
        live_status: (_a: unknown, h: ContractHost) => {
          subscribedWhenAsked = h.listeners('live://status')
          return 'reconnecting'
        },
      },
    })
    const { result } = renderHook(() => useLiveStatus())
    expect(result.current).toBe('connecting')
    await flush()
    expect(result.current).toBe('reconnecting')
    act(() => host.emit('live://status', 'open'))
    expect(result.current).toBe('open')
    // subscribed first, then asked, so no change falls between the two
    expect(subscribedWhenAsked).toBe(1)
  })

  it('ignores a failed query and drops the subscription when unmounted first', async () => {
    const { useLiveStatus } = await load()
    host = installContractHost({ overrides: { live_status: () => { throw 'no' } } })
    const { result, unmount } = renderHook(() => useLiveStatus())
    unmount()
    await flush()
    expect(result.current).toBe('connecting')
    expect(host.listeners('live://status')).toBe(0)
  })
})

describe('useNow', () => {
  it('ticks while not paused, runs no timer while paused, and jumps to the present on resume', async () => {
    vi.useFakeTimers({ now: 1_000_000 })
    const { useNow, setPaused } = await load()
    const { result, unmount } = renderHook(() => useNow(1000))
    act(() => vi.advanceTimersByTime(1000))
    expect(result.current).toBe(1_001_000)
    setPaused(true)
    act(() => vi.advanceTimersByTime(5000))
    expect(result.current).toBe(1_001_000)
    expect(vi.getTimerCount()).toBe(0)
    act(() => setPaused(false))
    expect(result.current).toBe(1_006_000)
    act(() => vi.advanceTimersByTime(1000))
    expect(result.current).toBe(1_007_000)
    unmount()
    expect(vi.getTimerCount()).toBe(0)
  })

  it('runs no timer while not needed, and starts again from the present', async () => {
    vi.useFakeTimers({ now: 1_000_000 })
    const { useNow } = await load()
    const seen: number[] = []
    const { result, rerender, unmount } = renderHook(({ active }) => {
      const now = useNow(1000, active)
      seen.push(now)
      return now
    }, { initialProps: { active: true } })
    act(() => vi.advanceTimersByTime(1000))
    expect(result.current).toBe(1_001_000)
    rerender({ active: false })
    expect(vi.getTimerCount()).toBe(0)
    // Standing still: no re-render for a minute, and a render for another cause reads the present.
    const renders = seen.length
    act(() => vi.advanceTimersByTime(60_000))
    expect(seen.length).toBe(renders)
    rerender({ active: false })
    expect(result.current).toBe(1_061_000)
    // Ticking again: no render of the activation sees the time the clock stood still at.
    vi.setSystemTime(1_065_000)
    const before = seen.length
    rerender({ active: true })
    expect(seen.slice(before).every((t) => t === 1_065_000)).toBe(true)
    act(() => vi.advanceTimersByTime(1000))
    expect(result.current).toBe(1_066_000)
    unmount()
    expect(vi.getTimerCount()).toBe(0)
  })
})

describe('voice hooks', () => {
  it('useVoiceTalking re-renders only when status or talking changes', async () => {
    const { useVoiceTalking, useVoiceState, primeStores } = await load()
    primeStores()
    await flush()
    let renders = 0
    const { result } = renderHook(() => {
      renders += 1
      return useVoiceTalking()
    })
    const state = renderHook(() => useVoiceState())
    expect(result.current).toBeNull()
    const v = { status: 'open', rttMs: 20, talking: false, level: -60, inGame: true, radius: 5000, error: null }
    act(() => host.emit('voice://state', v))
    expect(result.current).toEqual({ status: 'open', talking: false })
    const settled = renders
    for (const level of [-50, -40, -30]) act(() => host.emit('voice://state', { ...v, level }))
    expect(renders).toBe(settled)
    expect(state.result.current?.level).toBe(-30)
    act(() => host.emit('voice://state', { ...v, talking: true }))
    expect(result.current).toEqual({ status: 'open', talking: true })
  })
})
