// Runs work once the window has painted its first frame, so that a page whose first screen is
// already in its HTML shows it before its scripts load and run.

/** Longest wait for that frame: a window that paints nothing (hidden, or busy) still starts. */
export const FIRST_FRAME_WAIT_MS = 250

export function afterFirstFrame(run: () => void): void {
  let done = false
  const once = () => {
    if (done) return
    done = true
    run()
  }
  if (document.visibilityState === 'hidden') {
    // A hidden page draws no frames: nothing to wait for.
    setTimeout(once, 0)
    return
  }
  // Frame callbacks run before the frame is painted; the task queued from one runs after it.
  requestAnimationFrame(() => setTimeout(once, 0))
  setTimeout(once, FIRST_FRAME_WAIT_MS)
}
