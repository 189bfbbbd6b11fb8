import { describe, expect, it } from 'vitest'
import { beatIn } from '../lib/framePump'
import { nextDraw, TURN_STEP_MS } from './viewerPace'

describe('nextDraw', () => {
  it.each([
    // now, handled until, moving itself, next draw
    [1000, 1500, true, 'frame'], // dragged or easing out: every display frame
    [1000, Infinity, false, 'frame'], // held still under the pointer
    [1000, 1000, false, null], // let go, eased out, nothing turns: no draw until a change
    [1000, 0, false, null],
  ] as const)('at %d, handled until %d, moving %s: %s', (now, until, moving, next) => {
    expect(nextDraw(now, until, moving)).toBe(next)
  })

  it('turns on the beat the frame pump steps the page on, never faster', () => {
    for (const now of [0, 1, 47.5, 48, 49, 50, 123.4, 10_001]) {
      const wait = nextDraw(now, 0, true) as number
      expect(wait).toBe(beatIn(TURN_STEP_MS, now))
      expect(wait).toBeGreaterThanOrEqual(0)
      expect(wait).toBeLessThanOrEqual(TURN_STEP_MS)
      // Each draw on its own beat: from where the timer fires, the next wait is a whole step.
      expect(nextDraw(now + wait, 0, true)).toBeCloseTo(TURN_STEP_MS, 6)
    }
  })
})
