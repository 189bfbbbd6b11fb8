import { describe, expect, it } from 'vitest'
import { boxesOverlap, clampToWindow, inflateBox, keepAwayPlace, moveOutOf, placementOf, slideAlong, type Box } from './placement'

const W = 1000
const H = 600
const box = (x: number, y: number, w = 100, h = 100): Box => ({ x, y, w, h })

describe('placementOf', () => {
  it.each([
    ['top-left corner', box(100, 50, 200, 100), null, { anchor: 'top-left', offsetX: 100, offsetY: 50 }],
    ['bottom-right corner', box(700, 400, 200, 100), null, { anchor: 'bottom-right', offsetX: 100, offsetY: 100 }],
    ['centre exactly in the middle stays top-left', box(400, 250, 200, 100), null, { anchor: 'top-left', offsetX: 400, offsetY: 250 }],
    ['negative positions give no negative offsets', box(-20, -5), null, { anchor: 'top-left', offsetX: 0, offsetY: 0 }],
    ['past the bottom-right edge', box(950, 560), null, { anchor: 'bottom-right', offsetX: 0, offsetY: 0 }],
    ['fractions are floored', box(10.7, 20.9), null, { anchor: 'top-left', offsetX: 10, offsetY: 20 }],
    ['same column, obstacle below: grows upwards from the bottom', box(100, 50, 200, 100), box(150, 300), { anchor: 'bottom-left', offsetX: 100, offsetY: 450 }],
    ['same column, obstacle above: anchored top', box(100, 450, 200, 100), box(150, 100), { anchor: 'top-left', offsetX: 100, offsetY: 450 }],
    ['same row, obstacle to the right: anchored right', box(100, 200, 200, 100), box(600, 220, 100, 50), { anchor: 'top-right', offsetX: 700, offsetY: 200 }],
    ['no shared row or column: plain corner', box(700, 400, 200, 100), box(100, 50), { anchor: 'bottom-right', offsetX: 100, offsetY: 100 }],
  ])('%s', (_, b, obstacle, want) => {
    expect(placementOf(b, W, H, obstacle)).toEqual(want)
  })
})

describe('clampToWindow', () => {
  it.each([
    ['inside stays', box(10, 20), box(10, 20)],
    ['past the right and bottom', box(950, 580), box(900, 500)],
    ['negative', box(-30, -1), box(0, 0)],
    ['larger than the window sticks to the top-left', box(50, 50, 1200, 700), box(0, 0, 1200, 700)],
  ])('%s', (_, b, want) => {
    expect(clampToWindow(b, W, H)).toEqual(want)
  })
})

describe('boxesOverlap and inflateBox', () => {
  it.each([
    ['touching edges', box(0, 0), box(100, 0), false],
    ['touching corners', box(0, 0), box(100, 100), false],
    ['one pixel in', box(0, 0), box(99, 99), true],
    ['one inside the other', box(0, 0, 300, 300), box(100, 100, 10, 10), true],
    ['apart', box(0, 0), box(0, 200), false],
  ])('%s', (_, a, b, want) => {
    expect(boxesOverlap(a, b)).toBe(want)
    expect(boxesOverlap(b, a)).toBe(want)
  })

  it('grows and shrinks on every side', () => {
    expect(inflateBox(box(10, 20, 30, 40), 6)).toEqual({ x: 4, y: 14, w: 42, h: 52 })
    expect(inflateBox(inflateBox(box(10, 20, 30, 40), 6), -6)).toEqual(box(10, 20, 30, 40))
  })
})

const obstacle = box(400, 200, 200, 200)

describe('moveOutOf', () => {
  it.each([
    ['no obstacle: only clamped', box(950, -10), null, box(900, 0)],
    ['clear of the obstacle: unchanged', box(100, 100), obstacle, box(100, 100)],
    ['nearest side is left, 14 px away', box(350, 250), obstacle, box(286, 250)],
    ['nearest side is below', box(450, 380), obstacle, box(450, 414)],
    ['a tie goes to the earlier side (left)', box(450, 250), obstacle, box(286, 250)],
    ['a side that the window clamps back into the obstacle is dropped', box(60, 250), box(50, 200, 200, 200), box(60, 86)],
    ['no side fits: none', box(100, 100), box(0, 0, 1000, 600), null],
  ])('%s', (_, b, o, want) => {
    expect(moveOutOf(b, o, W, H)).toEqual(want)
  })
})

describe('slideAlong', () => {
  it.each([
    ['no obstacle: follows the pointer, clamped', box(980, 300), box(800, 300), null, box(900, 300)],
    ['away from the obstacle and its gap: follows', box(250, 260), box(200, 250), obstacle, box(250, 260)],
    ['from the left into the gap: stops 14 px left of it', box(350, 260), box(200, 250), obstacle, box(286, 260)],
    ['from the left past the middle: still on the left, never through', box(520, 300), box(200, 250), obstacle, box(286, 300)],
    ['from above: slides along the top', box(470, 140), box(450, 50), obstacle, box(470, 86)],
    ['from below: slides along the bottom', box(300, 380), box(300, 480), obstacle, box(300, 414)],
    ['no side fits the window: stays where it was', box(300, 300), box(10, 10), box(0, 0, 1000, 600), box(10, 10)],
  ])('%s', (_, wanted, last, o, want) => {
    expect(slideAlong(wanted, last, o, W, H)).toEqual(want)
  })

  it('a drag round the obstacle keeps it out at every step', () => {
    let last = box(200, 250)
    // The pointer drags straight through the obstacle from left to right.
    for (let x = 200; x <= 800; x += 25) {
      last = slideAlong(box(x, 250), last, obstacle, W, H)
      expect(boxesOverlap(last, inflateBox(obstacle, 14))).toBe(false)
    }
    expect(last.x).toBeGreaterThanOrEqual(614)
  })
})

describe('keepAwayPlace', () => {
  it.each([
    ['no other block', null, box(300, 100), null],
    ['apart', box(600, 100), box(300, 100), null],
    ['touching', box(400, 100), box(300, 100), null],
    ['overlapping from the left: moved left and anchored toward it', box(350, 50, 200, 200), box(300, 100), { anchor: 'top-right', offsetX: 664, offsetY: 100 }],
    [
      'under a bottom-right minimap: to its left, kept in the corner row',
      box(750, 340, 240, 250),
      box(760, 480, 230, 110),
      { anchor: 'bottom-right', offsetX: 264, offsetY: 10 },
    ],
    ['no side fits the window: stays', box(0, 0, 1000, 600), box(300, 100), null],
  ])('%s', (_, other, stats, want) => {
    expect(keepAwayPlace(other, stats, W, H)).toEqual(want)
  })
})
