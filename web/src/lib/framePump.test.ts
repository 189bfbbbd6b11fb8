import { describe, expect, it } from 'vitest'
import { pulseOpacity } from './framePump'

describe('pulseOpacity', () => {
  // CSS's ease-in-out is symmetric: half way through each half it stands half way.
  it.each([
    [0, 1],
    [0.125, 0.916],
    [0.25, 0.675],
    [0.5, 0.35],
    [0.75, 0.675],
    [0.875, 0.916],
    [1, 1],
    [1.25, 0.675], // the next cycle
  ])('at %f of the cycle is %f', (progress, opacity) => {
    expect(pulseOpacity(progress, 0.35)).toBeCloseTo(opacity, 2)
  })

  it('eases: slow at the ends of each half, fast in the middle', () => {
    const drop = (from: number, to: number) => pulseOpacity(from, 0.35) - pulseOpacity(to, 0.35)
    expect(drop(0.2, 0.3)).toBeGreaterThan(3 * drop(0, 0.1))
  })
})
