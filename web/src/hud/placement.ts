// Where a movable block sits: a window corner and two offsets, and the box maths that keeps
// blocks inside the window and apart from each other while the player drags them.

import type { Anchor, Placement } from '../ipc/types'

export interface Box {
  x: number
  y: number
  w: number
  h: number
}

/** The distance kept between a moved block and the block it avoids. */
export const BLOCK_GAP = 14
/** The least drawn distance from the window edge, and the padding around a dragged block. */
export const BLOCK_MARGIN = 6

export function inflateBox(b: Box, d: number): Box {
  return { x: b.x - d, y: b.y - d, w: b.w + 2 * d, h: b.h + 2 * d }
}

/** Touching boxes do not overlap. */
export function boxesOverlap(a: Box, b: Box): boolean {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h
}

/** A box larger than the window sticks to its left or top edge. */
export function clampToWindow(b: Box, W: number, H: number): Box {
  return {
    ...b,
    x: Math.min(Math.max(0, W - b.w), Math.max(0, b.x)),
    y: Math.min(Math.max(0, H - b.h), Math.max(0, b.y)),
  }
}

/**
 * The placement of a box: the nearest corner by its centre, except that a box sharing a column
 * or a row with its obstacle is anchored on the side facing it, so it grows away from it.
 */
export function placementOf(b: Box, W: number, H: number, obstacle?: Box | null): Placement {
  let right = b.x + b.w / 2 > W / 2
  let bottom = b.y + b.h / 2 > H / 2
  if (obstacle) {
    if (b.x < obstacle.x + obstacle.w && obstacle.x < b.x + b.w) bottom = obstacle.y > b.y
    else if (b.y < obstacle.y + obstacle.h && obstacle.y < b.y + b.h) right = obstacle.x > b.x
  }
  const anchor = `${bottom ? 'bottom' : 'top'}-${right ? 'right' : 'left'}` as Anchor
  return {
    anchor,
    offsetX: Math.max(0, Math.floor(right ? W - b.x - b.w : b.x)),
    offsetY: Math.max(0, Math.floor(bottom ? H - b.y - b.h : b.y)),
  }
}

const distance = (a: Box, b: Box) => Math.hypot(a.x - b.x, a.y - b.y)

/** The candidate nearest to `to`; the earlier one on a tie. */
function nearest(candidates: Box[], to: Box): Box | null {
  let best: Box | null = null
  let bestD = Infinity
  for (const c of candidates) {
    const d = distance(c, to)
    if (d < bestD) {
      best = c
      bestD = d
    }
  }
  return best
}

/** The box moved the shortest way out of the obstacle, or null when no side fits the window. */
export function moveOutOf(b: Box, obstacle: Box | null | undefined, W: number, H: number): Box | null {
  const c = clampToWindow(b, W, H)
  if (!obstacle || !boxesOverlap(c, obstacle)) return c
  const candidates = [
    { ...b, x: obstacle.x - b.w - BLOCK_GAP },
    { ...b, x: obstacle.x + obstacle.w + BLOCK_GAP },
    { ...b, y: obstacle.y - b.h - BLOCK_GAP },
    { ...b, y: obstacle.y + obstacle.h + BLOCK_GAP },
  ]
    .map((k) => clampToWindow(k, W, H))
    .filter((k) => !boxesOverlap(k, obstacle))
  return nearest(candidates, b)
}

/**
 * Where a dragged box shows: where the pointer wants it, unless that runs into the obstacle
 * (with its gap); then it slides along the side it came from, and never jumps through.
 */
export function slideAlong(wanted: Box, last: Box, obstacle: Box | null | undefined, W: number, H: number): Box {
  const l = clampToWindow(wanted, W, H)
  if (!obstacle) return l
  const g = inflateBox(obstacle, BLOCK_GAP)
  if (!boxesOverlap(l, g)) return l
  const sides: [number, Box][] = [
    [last.x + last.w - g.x, { ...l, x: g.x - l.w }],
    [g.x + g.w - last.x, { ...l, x: g.x + g.w }],
    [last.y + last.h - g.y, { ...l, y: g.y - l.h }],
    [g.y + g.h - last.y, { ...l, y: g.y + g.h }],
  ]
  const m = Math.max(0, Math.min(...sides.map(([depth]) => depth)))
  const kept = sides
    .filter(([depth]) => depth <= m)
    .map(([, c]) => clampToWindow(c, W, H))
    .filter((c) => !boxesOverlap(c, g))
  return nearest(kept, l) ?? last
}

/**
 * Where the stats block goes when a settings change has put it over the HUD or minimap block:
 * out of it the shortest way and anchored toward it. Null when it may stay: either block is
 * missing, they do not overlap, or no side of the other block fits the window.
 */
export function keepAwayPlace(other: Box | null, stats: Box | null, W: number, H: number): Placement | null {
  if (!other || !stats || !boxesOverlap(stats, other)) return null
  const moved = moveOutOf(stats, other, W, H)
  return moved ? placementOf(moved, W, H, other) : null
}
