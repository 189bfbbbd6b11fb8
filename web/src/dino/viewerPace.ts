// How often the 3D view draws. On software GL each frame of the view costs its own render and a
// composition of the whole window it stands in (the overlay covers the game's screen): drawn at
// every display frame, the view held a core and more and starved the overlay's page. The slow
// turn and the clip's idle motion look smooth at TURN_STEP_MS, drawn on the page's shared beat
// with the other moving parts; only the player's own dragging and zooming, and the controls'
// easing out after it, are drawn at every display frame. A view with nothing moving (turning off
// for less motion, no clip) draws only when something changes.

import { beatIn } from '../lib/framePump'

/** The step of a view that only turns: 20 draws a second, one of the page's beats. */
export const TURN_STEP_MS = 50
/** How long the controls keep easing after the player lets go (their damping, at every frame). */
export const EASE_OUT_MS = 1000
/** The longest step of the clip and the turn after a pause (hidden page, busy thread), in seconds. */
export const MAX_STEP_S = (2 * TURN_STEP_MS) / 1000

/**
 * When the view draws next: at the next display frame while the player handles it (until
 * `handledUntil`), on the beat while it moves by itself, else not until something changes (null).
 */
export function nextDraw(now: number, handledUntil: number, moving: boolean): 'frame' | number | null {
  if (now < handledUntil) return 'frame'
  return moving ? beatIn(TURN_STEP_MS, now) : null
}
