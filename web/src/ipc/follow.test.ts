import { describe, expect, it } from 'vitest'
import type { Subscribe } from './commands'
import { followValue } from './follow'

// A hand-driven event and answer, so each case fixes the order of arrival.
function rig(refuse = false) {
  let emit: ((v: string) => void) | null = null
  let unlistened = 0
  let settle!: { resolve: (v: string) => void; reject: (e: unknown) => void }
  let asked = false
  const subscribe: Subscribe<string> = (handler) => {
    if (refuse) return Promise.reject('refused')
    emit = handler
    return Promise.resolve(() => {
      unlistened += 1
    })
  }
  const fetch = () => {
    asked = true
    return new Promise<string>((resolve, reject) => (settle = { resolve, reject }))
  }
  return {
    subscribe,
    fetch,
    emit: (v: string) => emit?.(v),
    settle: () => settle,
    asked: () => asked,
    unlistened: () => unlistened,
  }
}

const tick = () => new Promise((r) => setTimeout(r, 0))

describe('followValue', () => {
  it.each([
    ['the answer alone', [['answer', 'a']], ['a']],
    ['an event, then a late, older answer', [['event', 'e'], ['answer', 'a']], ['e']],
    ['the answer, then events', [['answer', 'a'], ['event', 'e1'], ['event', 'e2']], ['a', 'e1', 'e2']],
    ['a failed answer without a fallback', [['fail', 'x']], []],
  ])('%s', async (_name, steps, expected) => {
    const r = rig()
    const seen: string[] = []
    followValue(r.subscribe, r.fetch, (v) => seen.push(v))
    await tick()
    expect(r.asked()).toBe(true)
    for (const [kind, value] of steps) {
      if (kind === 'event') r.emit(value)
      else if (kind === 'answer') r.settle().resolve(value)
      else r.settle().reject(value)
      await tick()
    }
    expect(seen).toEqual(expected)
  })

  it('asks after the subscription is in place, and still asks when it is refused', async () => {
    for (const refuse of [false, true]) {
      const r = rig(refuse)
      const seen: string[] = []
      followValue(r.subscribe, r.fetch, (v) => seen.push(v), (err) => `fallback:${String(err)}`)
      expect(r.asked()).toBe(false)
      await tick()
      expect(r.asked()).toBe(true)
      r.settle().reject('down')
      await tick()
      expect(seen).toEqual(['fallback:down'])
    }
  })

  it('delivers nothing after stop and unsubscribes, also when stopped before the subscription landed', async () => {
    const early = rig()
    const seenEarly: string[] = []
    followValue(early.subscribe, early.fetch, (v) => seenEarly.push(v))()
    await tick()
    expect(early.unlistened()).toBe(1)
    expect(early.asked()).toBe(false)

    const late = rig()
    const seen: string[] = []
    const stop = followValue(late.subscribe, late.fetch, (v) => seen.push(v))
    await tick()
    stop()
    late.emit('e')
    late.settle().resolve('a')
    await tick()
    expect(seen).toEqual([])
    expect(late.unlistened()).toBe(1)
  })
})
