// A page-wide store of one value the host keeps: one subscription and one copy
// for every component of the page that reads it.

export interface FollowedStore<T> {
  /** Null while nobody watches or the host has not answered yet. */
  get(): T | null
  /** Replaces the value and tells every listener. */
  set(value: T): void
  subscribe(listener: () => void): () => void
}

/**
 * `follow` starts following the host's value (see followValue) and returns its
 * stop. It runs when the first listener arrives and stops when the last one
 * leaves; then `idle` runs and the value is forgotten, since nothing keeps it
 * current any more.
 */
export function createFollowedStore<T>(
  follow: (set: (value: T) => void) => () => void,
  idle: () => void = () => {},
): FollowedStore<T> {
  let value: T | null = null
  let stop: (() => void) | null = null
  const listeners = new Set<() => void>()

  const store: FollowedStore<T> = {
    get: () => value,
    set(next) {
      value = next
      for (const listener of [...listeners]) listener()
    },
    subscribe(listener) {
      listeners.add(listener)
      stop ??= follow(store.set)
      return () => {
        if (!listeners.delete(listener) || listeners.size > 0) return
        stop?.()
        stop = null
        idle()
        value = null
      }
    },
  }
  return store
}
