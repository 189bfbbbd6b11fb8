// Data hooks shared by every page: events for a component's lifetime, values
// the host announces and answers, polled loads.

import { useCallback, useEffect, useRef, useState } from 'react'
import { events, type Subscribe } from './commands'
import { followValue } from './follow'
import { errorText, withRetry } from './webApi'

/**
 * Subscribes `handler` to one facade event while the component is mounted.
 * The latest handler is the one called. A subscription the shell refuses is
 * ignored.
 */
export function useEvent<T>(subscribe: Subscribe<T>, handler: (payload: T) => void): void {
  const latest = useRef(handler)
  useEffect(() => {
    latest.current = handler
  })
  useEffect(() => {
    let gone = false
    let unlisten: (() => void) | undefined
    subscribe((payload) => {
      if (!gone) latest.current(payload)
    })
      .then((off) => {
        if (gone) off()
        else unlisten = off
      })
      .catch(() => {})
    return () => {
      gone = true
      unlisten?.()
    }
  }, [subscribe])
}

/**
 * A value the host announces with an event and answers on request, for a
 * component's lifetime: `initial` until the host answers, then every change.
 * A failed answer keeps `initial`.
 */
export function useFollow<T>(subscribe: Subscribe<T>, fetch: () => Promise<T>, initial: T): T {
  const [value, setValue] = useState<T>(initial)
  useEffect(() => followValue(subscribe, fetch, setValue), [subscribe, fetch])
  return value
}

export interface DataState<T> {
  data: T | null
  error: string | null
  reload: () => void
  retry: () => void
}

/**
 * Loads through `withRetry` at once, every `interval` ms when given, and each
 * time the live connection opens. One load at a time: a trigger during a load
 * joins it. A failure keeps the last data and sets `error`.
 */
export function useData<T>(loader: () => Promise<T>, enabled = true, interval?: number): DataState<T> {
  const [data, setData] = useState<T | null>(null)
  const [error, setError] = useState<string | null>(null)
  const latestLoader = useRef(loader)
  const run = useRef<(() => void) | null>(null)

  useEffect(() => {
    latestLoader.current = loader
  })

  useEffect(() => {
    if (!enabled) return
    const controller = new AbortController()
    let inFlight: Promise<void> | null = null
    const start = () => {
      if (inFlight) return
      inFlight = withRetry(() => latestLoader.current(), { signal: controller.signal })
        .then(
          (value) => {
            if (controller.signal.aborted) return
            setData(value)
            setError(null)
          },
          (err: unknown) => {
            if (!controller.signal.aborted) setError(errorText(err))
          },
        )
        .finally(() => {
          inFlight = null
        })
    }
    run.current = start
    start()
    const timer = interval === undefined ? undefined : setInterval(start, interval)
    let unlisten: (() => void) | undefined
    events
      .liveStatus((status) => {
        if (status === 'open' && !controller.signal.aborted) start()
      })
      .then((off) => {
        if (controller.signal.aborted) off()
        else unlisten = off
      })
      .catch(() => {})
    return () => {
      controller.abort()
      clearInterval(timer)
      unlisten?.()
      if (run.current === start) run.current = null
    }
  }, [enabled, interval])

  const reload = useCallback(() => run.current?.(), [])
  const retry = useCallback(() => {
    if (!run.current) return
    setError(null)
    run.current()
  }, [])
  return { data, error, reload, retry }
}
