// Data hooks shared by every page: events for a component's lifetime, polled
// loads, the sign-in state and the local settings.

import { useCallback, useEffect, useRef, useState } from 'react'
import { toast } from 'sonner'
import { commands, events, type Subscribe } from './commands'
import type { AuthStatus, Settings } from './types'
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

/** The sign-in state: null until the host answers, then every change. */
export function useAuth(): AuthStatus | null {
  const [status, setStatus] = useState<AuthStatus | null>(null)
  const heard = useRef(false)
  useEvent(events.authChanged, (s) => {
    heard.current = true
    setStatus(s)
  })
  useEffect(() => {
    let gone = false
    commands
      .authStatus()
      .catch((): AuthStatus => ({ loggedIn: false, user: null }))
      .then((s) => {
        // An event that came first is newer than this answer.
        if (!gone && !heard.current) setStatus(s)
      })
    return () => {
      gone = true
    }
  }, [])
  return status
}

export const SETTINGS_SAVE_DELAY = 300

export type SettingsEdit = (settings: Settings) => Settings

/**
 * The local settings, edited at once and saved 300 ms after the last edit.
 *
 * Every component holds its own copy and the launcher and the overlay edit the
 * same record, so a save from elsewhere (`settings://changed`) can arrive while
 * an edit here waits for its save. Dropping that change would let the pending
 * save write the stale rest of the record over it. Instead the edits since the
 * last save are kept and replayed onto the newer record, so both changes
 * survive. Edits must therefore derive the new record from their argument.
 */
export function useSettings(): [Settings | null, (edit: SettingsEdit) => void] {
  const [copy, setCopy] = useState<Settings | null>(null)
  const local = useRef<{
    copy: Settings | null
    edits: SettingsEdit[]
    timer: ReturnType<typeof setTimeout> | undefined
    heard: boolean
  }>({ copy: null, edits: [], timer: undefined, heard: false })

  const show = (next: Settings) => {
    local.current.copy = next
    setCopy(next)
  }

  const send = useCallback(() => {
    const l = local.current
    clearTimeout(l.timer)
    l.timer = undefined
    l.edits = []
    if (!l.copy) return
    commands.saveSettings(l.copy).catch((err: unknown) => {
      toast.error(typeof err === 'string' ? err : 'Không lưu được cài đặt')
    })
  }, [])

  useEvent(events.settingsChanged, (saved) => {
    const l = local.current
    l.heard = true
    show(l.edits.reduce((s, edit) => edit(s), saved))
  })

  useEffect(() => {
    let gone = false
    commands
      .getSettings()
      .then((s) => {
        if (!gone && !local.current.heard) show(s)
      })
      .catch(() => {})
    return () => {
      gone = true
      // An edit still waiting for its save is sent now rather than lost.
      if (local.current.timer !== undefined) send()
    }
  }, [send])

  const update = useCallback(
    (edit: SettingsEdit) => {
      const l = local.current
      if (!l.copy) return
      show(edit(l.copy))
      l.edits.push(edit)
      clearTimeout(l.timer)
      l.timer = setTimeout(send, SETTINGS_SAVE_DELAY)
    },
    [send],
  )

  return [copy, update]
}
