import { act, cleanup, render } from '@testing-library/react'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import type { LiveState } from '../stores/live'
import { installContractHost, removeFakeHost, sampleUser } from '../test/fakeHost'
import { liveMessage, position } from '../test/liveMessages'

// The root renders its notices on every render of its own: counting those counts the root's.
const notices = vi.hoisted(() => ({ renders: 0 }))
vi.mock('./OverlayNotices', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./OverlayNotices')>()),
  OverlayNotices: () => {
    notices.renders++
    return null
  },
}))

// Loading the root once up front keeps the first case within its time on a busy machine.
beforeAll(async () => {
  await import('./OverlayRoot')
}, 60_000)

beforeEach(() => {
  vi.resetModules()
  // The root's clock stands still: only messages may render it here.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] })
})

afterEach(() => {
  cleanup()
  removeFakeHost()
  vi.useRealTimers()
})

const settle = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve()
  })

const moved = { ...position, nx: 0.61, ny: 0.42 }

// The root shown to a signed-in player whose own state has arrived; gives the fake host.
async function showWithPlayer() {
  const host = installContractHost({ label: 'overlay', state: { auth: { loggedIn: true, user: sampleUser } } })
  const { OverlayRoot } = await import('./OverlayRoot')
  render(<OverlayRoot />)
  await settle()
  await act(async () => host.live(liveMessage('player')))
  await settle()
  return host
}

describe('the overlay root', () => {
  it.each([
    { name: 'the own position', message: liveMessage('pos', { pos: moved }), renders: false, arrived: (s: LiveState) => s.me?.pos.nx === 0.61 },
    { name: 'a friend moving', message: liveMessage('friend', { pos: moved }), renders: false, arrived: (s: LiveState) => s.friends.f1?.pos?.nx === 0.61 },
    { name: 'a kill it lists', message: liveMessage('kill'), renders: true, arrived: (s: LiveState) => s.kills.length === 1 },
  ])('re-renders for $name: $renders', async ({ message, renders, arrived }) => {
    const host = await showWithPlayer()
    const { liveStore } = await import('../stores/liveStore')
    const before = notices.renders
    expect(before).toBeGreaterThan(0)

    await act(async () => host.live(message))
    await settle()
    expect(arrived(liveStore.get())).toBe(true)
    expect(notices.renders > before).toBe(renders)
  })

  it('stays still while the player stands, and renders once when their state goes stale', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] })
    await showWithPlayer()
    const { STALE_MS } = await import('../stores/live')
    const before = notices.renders

    await act(() => vi.advanceTimersByTimeAsync(STALE_MS - 500))
    expect(notices.renders).toBe(before)
    await act(() => vi.advanceTimersByTimeAsync(1000))
    expect(notices.renders).toBe(before + 1)
    await act(() => vi.advanceTimersByTimeAsync(10 * STALE_MS))
    expect(notices.renders).toBe(before + 1)
  })
})
