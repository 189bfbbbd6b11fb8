import { act, cleanup, render } from '@testing-library/react'
import { toast } from 'sonner'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installContractHost, removeFakeHost, type ContractHost } from '../test/fakeHost'

// The toast store lives as long as a page: every case loads it afresh.
let host: ContractHost
beforeEach(() => {
  // The toaster's own timers must not outlive the case.
  vi.useFakeTimers({ shouldAdvanceTime: true })
  vi.resetModules()
  host = installContractHost({ label: 'overlay' })
})
afterEach(() => {
  cleanup()
  // The toast store outlives a render.
  toast.dismiss()
  removeFakeHost()
  vi.useRealTimers()
})

const notify = (id: number) => ({ type: 'notify', id, t: id, kind: 'admin', title: `Tin ${id}` })
/** Texts of the toasts standing (a dismissed toast stays a moment to fade out). */
const standing = () => [...document.querySelectorAll('[data-sonner-toast]:not([data-removed="true"])')].map((t) => t.textContent ?? '')

async function show(shown = true, menu = false) {
  const { OverlayNotices } = await import('./OverlayNotices')
  render(<OverlayNotices shown={shown} menu={menu} position="top-right" restart={null} notifications={null} />)
  await act(async () => {})
}

/** The menu open, one notification standing, and the pointer come to rest on the stack. */
async function pointerOnOneCard(): Promise<Element> {
  await show(true, true)
  await act(async () => host.live(notify(1)))
  await vi.waitFor(() => expect(standing().join('|')).toContain('Tin 1'))
  const stack = document.querySelector('[data-layer="toasts"]')!
  await act(async () => {
    stack.dispatchEvent(new PointerEvent('pointerover', { bubbles: true }))
  })
  return stack
}

describe('the overlay toasts of notifications', () => {
  it('raises a toast per notification, and a revoked one leaves', async () => {
    await show()
    await act(async () => {
      for (let i = 1; i <= 4; i++) host.live(notify(i))
    })
    await vi.waitFor(() => expect(standing()).toHaveLength(4))
    await act(async () => host.live({ type: 'notify-revoke', id: 1 }))
    await vi.waitFor(() => expect(standing().join('|')).not.toContain('Tin 1'))
    expect(standing().join('|')).toContain('Tin 4')
  })

  it('keeps the stack still while the pointer rests on it over the menu: newcomers wait until it leaves', async () => {
    const stack = await pointerOnOneCard()
    await act(async () => {
      host.live(notify(2))
      host.live(notify(3))
      host.live({ type: 'notify-revoke', id: 3 })
    })
    // The toast store takes a toast at once: what it lacks now was held back, not slow to draw.
    const { toast: pageToasts } = await import('sonner')
    expect(pageToasts.getToasts().map((t) => t.id)).toEqual(['n1'])
    await act(async () => {
      stack.dispatchEvent(new PointerEvent('pointerout', { bubbles: true }))
    })
    await vi.waitFor(() => expect(standing().join('|')).toContain('Tin 2'))
    // The one taken back while it waited never shows.
    expect(standing().join('|')).not.toContain('Tin 3')
  })

  it('holds nothing once the stack under the pointer is empty', async () => {
    await pointerOnOneCard()
    // The one card is taken away under the pointer (answered, revoked); the pointer stays put.
    await act(async () => host.live({ type: 'notify-revoke', id: 1 }))
    await act(async () => host.live(notify(2)))
    const { toast: pageToasts } = await import('sonner')
    expect(pageToasts.getToasts().map((t) => t.id)).toContain('n2')
  })

  it('holds nothing over the game with the menu closed', async () => {
    await show(true, false)
    const stack = document.querySelector('[data-layer="toasts"]')!
    await act(async () => {
      stack.dispatchEvent(new PointerEvent('pointerover', { bubbles: true }))
    })
    await act(async () => host.live(notify(5)))
    await vi.waitFor(() => expect(standing().join('|')).toContain('Tin 5'))
  })

  it('raises none while the overlay is hidden', async () => {
    await show(false)
    await act(async () => {
      for (let i = 1; i <= 5; i++) host.live(notify(i))
    })
    expect(standing()).toEqual([])
  })
})
