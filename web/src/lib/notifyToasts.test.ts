import { describe, expect, it } from 'vitest'
import { createNotifyToasts, type NotifyToastApi } from './notifyToasts'

// A toaster that records what stands on screen and lets the test close toasts.
function fakeToaster() {
  const standing = new Map<number, () => void>()
  let more: { count: number; gone: () => void } | null = null
  let next = 0
  const api: NotifyToastApi<string> = {
    show: (_item, onGone) => {
      next += 1
      standing.set(next, onGone)
      return next
    },
    more: (count, onGone) => {
      more = { count, gone: onGone }
    },
  }
  return {
    api,
    shown: () => standing.size,
    more: () => more?.count ?? 0,
    close(id: number) {
      standing.get(id)?.()
      standing.delete(id)
    },
    closeMore() {
      more?.gone()
      more = null
    },
  }
}

describe('notification toasts', () => {
  it('collapses a burst into two toasts and one counting toast', () => {
    const t = fakeToaster()
    const raise = createNotifyToasts(t.api)
    for (let i = 0; i < 1000; i++) raise(`n${i}`)
    expect(t.shown()).toBe(2)
    expect(t.more()).toBe(998)
  })

  it('shows single toasts again once the counting toast is gone and a place is free', () => {
    const t = fakeToaster()
    const raise = createNotifyToasts(t.api)
    for (let i = 0; i < 5; i++) raise(`n${i}`)
    t.close(1)
    raise('while counting')
    expect([t.shown(), t.more()]).toEqual([1, 4])
    t.closeMore()
    raise('after')
    expect([t.shown(), t.more()]).toEqual([2, 0])
  })

  it('frees the place of a toast closed before its id was known', () => {
    const t = fakeToaster()
    const api: NotifyToastApi<string> = { ...t.api, show: (_i, onGone) => (onGone(), 1) }
    const raise = createNotifyToasts(api, 1)
    raise('a')
    raise('b')
    expect(t.more()).toBe(0)
  })
})
