// One idle-time queue per page for heavy 3D work (model builds, recolouring, thumbnails): each
// task starts after the one before it has settled and the browser has then had an idle moment.

export type Idle = (run: () => void) => void

/** The browser's idle callback (300 ms at the latest), or a 30 ms timer where there is none. */
export const browserIdle: Idle = (run) => {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(() => run(), { timeout: 300 })
  else setTimeout(run, 30)
}

export type Enqueue = <T>(task: () => Promise<T>) => Promise<T>

export function createQueue(idle: Idle = browserIdle): Enqueue {
  let tail: Promise<unknown> = Promise.resolve()
  return <T>(task: () => Promise<T>) => {
    const result = tail.then(
      () =>
        new Promise<T>((resolve, reject) => {
          idle(() => {
            Promise.resolve().then(task).then(resolve, reject)
          })
        }),
    )
    // A failed task does not stop the queue.
    tail = result.catch(() => {})
    return result
  }
}

/** The page's queue. A task must never await another queued task: that would wait for itself. */
export const enqueue: Enqueue = createQueue()

/** Yields to the page for `ms` between heavy phases of a task. */
export const pause = (ms = 16) => new Promise<void>((resolve) => setTimeout(resolve, ms))
