import { act } from '@testing-library/react'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { installContractHost, removeFakeHost } from './test/fakeHost'

// Each window has its own entry, and an entry sets up page-wide state once;
// every case starts a fresh page.
type Entry = 'launcher' | 'overlay'
const labelOf = (entry: Entry) => (entry === 'launcher' ? 'main' : 'overlay')

async function startIn(entry: Entry, state: Parameters<typeof installContractHost>[0] = {}, label = labelOf(entry)) {
  const host = installContractHost({ label, ...state })
  vi.resetModules()
  const start =
    entry === 'launcher' ? (await import('./launcher/start')).startLauncher : (await import('./overlay/start')).startOverlay
  const pause = await import('./stores/pause')
  const pump = await import('./lib/framePump')
  const container = document.createElement('div')
  document.body.append(container)
  const root = await act(async () => start(container))
  cleanups.push(() => {
    pump.stopFramePump()
    act(() => root.unmount())
    container.remove()
  })
  return { host, container, isPaused: pause.isPaused, isPumpFrozen: pump.isPumpFrozen }
}

const cleanups: (() => void)[] = []

// Loading both pages once up front keeps the first case within its time.
beforeAll(async () => {
  await import('./launcher/start')
  await import('./overlay/start')
}, 60_000)
let hasFocus: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  hasFocus = vi.spyOn(document, 'hasFocus').mockReturnValue(true)
})
afterEach(() => {
  for (const c of cleanups.splice(0)) c()
  document.documentElement.classList.remove('overlay')
  removeFakeHost()
  vi.doUnmock('./overlay/OverlayRoot')
})

const flush = () => act(async () => {})

describe('each window\'s entry draws its interface', () => {
  it.each([
    ['launcher', 'main', true],
    ['launcher', 'settings-preview', true],
    ['overlay', 'overlay', false],
  ] as const)('the %s entry in window %s draws the launcher: %s', async (entry, label, launcher) => {
    const { container } = await startIn(entry, {}, label)
    // The launcher's title bar; the overlay's menu bar carries the logo too, but no drag region.
    expect(container.querySelector('[data-drag-region]') !== null).toBe(launcher)
    expect(document.documentElement.classList.contains('overlay')).toBe(!launcher)
  })

  it('cancels every context menu in the overlay, over text fields too', async () => {
    await startIn('overlay')
    for (const tag of ['div', 'input', 'textarea']) {
      const target = document.body.appendChild(document.createElement(tag))
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true })
      target.dispatchEvent(e)
      expect(e.defaultPrevented, tag).toBe(true)
      target.remove()
    }
  })
})

describe('visibility', () => {
  it('overlay: follows overlay://visible, answering pings while hidden too', async () => {
    const { host, isPaused, isPumpFrozen } = await startIn('overlay')
    await flush()
    expect([isPaused(), isPumpFrozen()]).toEqual([false, false])
    act(() => host.emit('overlay://visible', false))
    expect([isPaused(), isPumpFrozen()]).toEqual([true, true])
    host.emit('overlay://ping', null)
    await flush()
    expect(host.state.pongs).toBe(1)
    act(() => host.emit('overlay://visible', true))
    expect([isPaused(), isPumpFrozen()]).toEqual([false, false])
  })

  it('launcher: paused while hidden, frozen also while unfocused, and never answers pings', async () => {
    const { host, isPaused, isPumpFrozen } = await startIn('launcher', { state: { visible: false } })
    await flush()
    expect([isPaused(), isPumpFrozen()]).toEqual([true, true])
    act(() => host.emit('main://visible', true))
    expect([isPaused(), isPumpFrozen()]).toEqual([false, false])
    hasFocus.mockReturnValue(false)
    act(() => {
      window.dispatchEvent(new Event('blur'))
    })
    expect([isPaused(), isPumpFrozen()]).toEqual([false, true])
    hasFocus.mockReturnValue(true)
    act(() => {
      window.dispatchEvent(new Event('focus'))
    })
    expect(isPumpFrozen()).toBe(false)
    act(() => host.emit('main://visible', false))
    expect([isPaused(), isPumpFrozen()]).toEqual([true, true])
    host.emit('overlay://ping', null)
    await flush()
    expect(host.state.pongs).toBe(0)
  })

  it('launcher: a failed visibility query leaves it shown', async () => {
    const { isPaused } = await startIn('launcher', { overrides: { 'shell:is_visible': () => { throw 'no' } } })
    await flush()
    expect(isPaused()).toBe(false)
  })
})

describe('render failures', () => {
  it('leave the overlay empty and send one report marked as a render failure', async () => {
    vi.doMock('./overlay/OverlayRoot', () => ({
      OverlayRoot: () => {
        throw new Error('minimap broke')
      },
    }))
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { host, container } = await startIn('overlay')
    await vi.waitFor(() => expect(host.state.reports).toHaveLength(1))
    await flush()
    quiet.mockRestore()
    expect(container.innerHTML).toBe('')
    expect(host.state.reports).toHaveLength(1)
    expect(host.state.reports[0]).toMatchObject({ message: 'minimap broke', context: { react: true, window: 'overlay' } })
    expect(host.state.reports[0].stack).toMatch(/minimap broke[\s\S]*\n[\s\S]*OverlayRoot/)
  })
})
