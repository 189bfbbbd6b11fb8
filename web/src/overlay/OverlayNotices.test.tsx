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

async function show(shown = true) {
  const { OverlayNotices } = await import('./OverlayNotices')
  render(<OverlayNotices shown={shown} menu={false} position="top-right" restart={null} notifications={null} />)
  await act(async () => {})
}

describe('the overlay toasts of notifications', () => {
  it('bounds a burst: two stand, the rest are counted in one toast, and a closed one makes room', async () => {
    await show()
    await act(async () => {
      for (let i = 1; i <= 60; i++) host.live(notify(i))
    })
    expect(standing()).toHaveLength(3)
    expect(standing().join('|')).toContain('Tin 1')
    expect(standing().join('|')).toContain('Tin 2')
    expect(standing().join('|')).toContain('Và 58 thông báo mới khác')

    // Revoked, the first one leaves; the counting toast still stands, so the next is counted too.
    await act(async () => host.live({ type: 'notify-revoke', id: 1 }))
    await act(async () => host.live(notify(61)))
    await vi.waitFor(() => expect(standing().join('|')).not.toContain('Tin 1'))
    expect(standing().join('|')).toContain('Và 59 thông báo mới khác')
    expect(standing().join('|')).not.toContain('Tin 61')
  })

  it('raises none while the overlay is hidden', async () => {
    await show(false)
    await act(async () => {
      for (let i = 1; i <= 5; i++) host.live(notify(i))
    })
    expect(standing()).toEqual([])
  })
})
