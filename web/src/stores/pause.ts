// The page-wide pause switch and the stores that hold their change
// notifications while the window is hidden.

import { useEffect, useState } from 'react'

let paused = false
const resumeCallbacks = new Set<() => void>()

export function isPaused(): boolean {
  return paused
}

/** Sets the pause switch; a change to false runs every resume callback. */
export function setPaused(value: boolean): void {
  if (paused === value) return
  paused = value
  if (!value) for (const resume of [...resumeCallbacks]) resume()
}

/** Registers a callback for the next resumes; returns its removal. */
export function onResume(callback: () => void): () => void {
  resumeCallbacks.add(callback)
  return () => resumeCallbacks.delete(callback)
}

export interface PausableStore<T> {
  get(): T
  subscribe(listener: () => void): () => void
}

/**
 * A store whose value changes through `apply`. `attach` runs at the first
 * subscribe and the store stays attached for the page's lifetime. While the
 * page is paused, changes are folded in but listeners hear of them only once,
 * on resume.
 */
export function createPausableStore<T>(
  initial: T,
  attach: (apply: (f: (value: T) => T) => void) => void,
): PausableStore<T> {
  let value = initial
  let attached = false
  let held = false
  const listeners = new Set<() => void>()

  const notify = () => {
    for (const listener of [...listeners]) listener()
  }

  const apply = (f: (value: T) => T) => {
    value = f(value)
    if (paused) {
      held = true
    } else {
      held = false
      notify()
    }
  }

  onResume(() => {
    if (!held) return
    held = false
    notify()
  })

  return {
    get: () => value,
    subscribe(listener) {
      listeners.add(listener)
      if (!attached) {
        attached = true
        attach(apply)
      }
      return () => {
        listeners.delete(listener)
      }
    },
  }
}

/**
 * The current time in Unix ms, refreshed every `interval` ms while `active` and
 * the page is not paused. A paused page runs no timer for it: the first tick
 * that finds the page paused stops the clock, and the resume refreshes and
 * restarts it.
 *
 * A clock that nothing on screen needs (no countdown standing, nothing due to
 * expire) is not `active`: it runs no timer, and each render reads the present
 * instead, so a page at rest does not re-render every second. Becoming active
 * starts from the present, not from the time the clock last stood still.
 */
export function useNow(interval: number, active = true): number {
  const [now, setNow] = useState(() => Date.now())
  const [ticking, setTicking] = useState(active)
  let value = active ? now : Date.now()
  if (ticking !== active) {
    // Adjusted during the render, so the first active render already sees the present.
    setTicking(active)
    if (active) setNow((value = Date.now()))
  }
  useEffect(() => {
    if (!active) return
    let timer: ReturnType<typeof setInterval> | undefined
    const refresh = () => setNow(Date.now())
    const tick = () => {
      if (!paused) return refresh()
      clearInterval(timer)
      timer = undefined
    }
    const run = () => {
      if (timer === undefined) timer = setInterval(tick, interval)
    }
    run()
    const leave = onResume(() => {
      refresh()
      run()
    })
    return () => {
      clearInterval(timer)
      leave()
    }
  }, [interval, active])
  return value
}
