// The host's bridge script itself (injected by the host at document start): events the host sends
// before the page has attached its listeners, as the current values it sends once the document
// has loaded, wait for the first listener of their event.
import { describe, expect, it } from 'vitest'
import source from './host-bridge.js?raw'

interface Bridge {
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>
  __emit(event: string, payload: unknown): void
}

// A fresh window with the bridge installed, as the host installs it.
function installBridge(): Bridge {
  const window = { webkit: { messageHandlers: { orvane: { postMessage: () => Promise.resolve({ ok: true }) } } } }
  const script = source
    .replace('__ORVANE_LABEL__', '"main"')
    .replace('__ORVANE_VERSION__', '"0.0.0"')
    .replace('__ORVANE_NONCE__', '"n"')
  new Function('window', script)(window)
  return (window as unknown as { __ORVANE__: Bridge }).__ORVANE__
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('events that come before the page listens', () => {
  it('reach the first listener of their event in order, after it attached, ahead of later ones', async () => {
    const bridge = installBridge()
    bridge.__emit('voice://state', 'connecting')
    bridge.__emit('live://msg', 1)
    bridge.__emit('voice://state', 'open')
    const seen: unknown[] = []
    const listening = bridge.listen('voice://state', (p) => seen.push(p))
    bridge.__emit('voice://state', 'open-2')
    expect(seen).toEqual([])
    await listening
    expect(seen).toEqual(['connecting', 'open', 'open-2'])
    bridge.__emit('voice://state', 'off')
    expect(seen.at(-1)).toBe('off')

    const live: unknown[] = []
    await bridge.listen('live://msg', (p) => live.push(p))
    await settle()
    expect(live).toEqual([1])
  })

  it('wait no longer once their event has had a listener, and only the newest 500 wait', async () => {
    const bridge = installBridge()
    const unlisten = await bridge.listen('overlay://edit', () => {})
    unlisten()
    bridge.__emit('overlay://edit', true)
    const later: unknown[] = []
    await bridge.listen('overlay://edit', (p) => later.push(p))
    await settle()
    expect(later).toEqual([])

    for (let i = 0; i < 600; i++) bridge.__emit('live://msg', i)
    const live: number[] = []
    await bridge.listen('live://msg', (p) => live.push(p as number))
    await settle()
    expect(live.length).toBe(500)
    expect(live[0]).toBe(100)
    expect(live.at(-1)).toBe(599)
  })
})
