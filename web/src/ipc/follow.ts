// Following a value the host both announces and answers: the sign-in state,
// the settings, the live status, the launcher's visibility.

import type { Subscribe } from './commands'

/**
 * Subscribes to `subscribe`, then asks `fetch` for the current value, so no
 * change falls between the two. Every event goes to `set`; the answer goes to
 * `set` only if no event came first, because such an event is newer than the
 * answer. A refused subscription still asks. A failed answer goes through
 * `fallback` when given and is dropped otherwise.
 * Returns the stop function; nothing reaches `set` after it ran.
 */
export function followValue<T>(
  subscribe: Subscribe<T>,
  fetch: () => Promise<T>,
  set: (value: T) => void,
  fallback?: (err: unknown) => T,
): () => void {
  let stopped = false
  let heard = false
  let unlisten: (() => void) | undefined
  const ask = () => {
    if (stopped) return
    fetch().then(
      (value) => {
        if (!stopped && !heard) set(value)
      },
      (err: unknown) => {
        if (!stopped && !heard && fallback) set(fallback(err))
      },
    )
  }
  subscribe((value) => {
    if (stopped) return
    heard = true
    set(value)
  }).then(
    (off) => {
      if (stopped) off()
      else unlisten = off
      ask()
    },
    ask,
  )
  return () => {
    stopped = true
    unlisten?.()
  }
}
