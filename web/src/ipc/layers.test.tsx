import { act, cleanup, render } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installContractHost, removeFakeHost, type ContractHost } from '../test/fakeHost'

// Each case starts from a fresh module: the request count is page-wide.
async function load() {
  vi.resetModules()
  return { layers: await import('./layers'), toaster: await import('../notices/toaster') }
}

let host: ContractHost
const asked = () => host.calls.map((c) => c.cmd).filter((cmd) => cmd.startsWith('shell:composite'))
const flush = () => act(async () => {})
// React renders an update from outside an act (the toaster's DOM watch) in a task of its own.
const nextTask = () =>
  new Promise<void>((done) => {
    const channel = new MessageChannel()
    channel.port1.onmessage = () => {
      channel.port1.close()
      done()
    }
    channel.port2.postMessage(null)
  })

beforeEach(() => {
  // The toaster dismisses on an animation frame.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date', 'requestAnimationFrame', 'cancelAnimationFrame'] })
  host = installContractHost()
})
afterEach(() => {
  // A toaster left mounted would take the next case's toasts (the toast library is one for all).
  cleanup()
  removeFakeHost()
  vi.useRealTimers()
})

describe('compositing on request', () => {
  it('composites from the first request until a while after the last release, and only then', async () => {
    const { layers } = await load()
    const a = layers.wantLayers()
    const b = layers.wantLayers()
    await flush()
    expect(asked()).toEqual(['shell:composite_on'])
    a()
    a() // a second release of the same request counts for nothing
    await act(() => vi.advanceTimersByTimeAsync(layers.FLATTEN_DELAY_MS * 2))
    expect(host.state.composited).toBe(true)
    b()
    await act(() => vi.advanceTimersByTimeAsync(layers.FLATTEN_DELAY_MS - 1))
    expect(host.state.composited).toBe(true)
    await act(() => vi.advanceTimersByTimeAsync(1))
    expect(asked()).toEqual(['shell:composite_on', 'shell:composite_off'])
    expect(host.state.composited).toBe(false)
  })

  it('keeps compositing across requests in a row instead of switching back and forth', async () => {
    const { layers } = await load()
    for (let i = 0; i < 5; i++) {
      const release = layers.wantLayers()
      await act(() => vi.advanceTimersByTimeAsync(200))
      release()
      await act(() => vi.advanceTimersByTimeAsync(layers.FLATTEN_DELAY_MS / 2))
    }
    expect(asked()).toEqual(['shell:composite_on'])
    await act(() => vi.advanceTimersByTimeAsync(layers.FLATTEN_DELAY_MS))
    expect(asked()).toEqual(['shell:composite_on', 'shell:composite_off'])
    // A new request after that turns it on again.
    layers.wantLayers()
    await flush()
    expect(asked()).toEqual(['shell:composite_on', 'shell:composite_off', 'shell:composite_on'])
  })
})

describe('toasts', () => {
  // A toast stands on an opaque panel: there is nothing behind it to blur, and compositing the
  // window for it would keep the memory that takes for the rest of the run.
  it.each([
    ['the launcher', {}],
    ['over the game', { position: 'top-right' as const, closeButton: false, visibleToasts: 3 }],
  ])('never composite the window (%s)', async (_, props) => {
    const { toaster } = await load()
    const { container } = render(<toaster.Toaster {...props} />)
    act(() => {
      toaster.toast('Đã lưu', { id: 'saved', duration: Infinity })
    })
    await act(() => vi.advanceTimersByTimeAsync(50))
    await act(() => nextTask())
    expect(container.querySelector('[data-sonner-toast]')).not.toBeNull()
    act(() => {
      toaster.toast.dismiss('saved')
    })
    await act(() => vi.advanceTimersByTimeAsync(1000))
    await act(() => nextTask())
    expect(asked()).toEqual([])
  })
})
