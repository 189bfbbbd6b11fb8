// The top centre of the overlay holds three things: the restart or maintenance banner, the
// battle strip and, by default, the kill feed. Each keeps its own place until another one
// would cover it; then it moves down below that one, without touching the stored settings.

import { useEffect, useLayoutEffect, useRef } from 'react'
import { boxesOverlap, type Box } from './hud/placement'

/** Space left between stacked cards. */
export const LANE_GAP = 8
/** The battle strip's top with nothing above it. */
export const STRIP_TOP = 16

/** A card centred at the top, as drawn: its top, width and height. */
export interface LaneCard {
  top: number
  width: number
  height: number
}

export function laneBox(card: LaneCard, windowWidth: number): Box {
  return { x: (windowWidth - card.width) / 2, y: card.top, w: card.width, h: card.height }
}

/** The battle strip sits under the notice banner while one shows. */
export function stripTop(banner: LaneCard | null): number {
  return banner ? Math.max(STRIP_TOP, banner.top + banner.height + LANE_GAP) : STRIP_TOP
}

/** The top of a box moved down past every card it would lie under, top to bottom. */
export function clearTop(box: Box, cards: readonly Box[]): number {
  let y = box.y
  for (const card of [...cards].sort((a, b) => a.y - b.y)) {
    if (boxesOverlap({ ...box, y }, card)) y = card.y + card.h + LANE_GAP
  }
  return y
}

/** Whether two cards report the same drawn size and place. */
export function sameCard(a: LaneCard | null, b: LaneCard | null): boolean {
  return a === b || (a !== null && b !== null && a.top === b.top && a.width === b.width && a.height === b.height)
}

/**
 * Measures a top-centre card after every render and reports its drawn size whenever it
 * changes, and null once it is gone. The card's element takes the returned ref.
 */
export function useLaneCard(top: number, onCard?: (card: LaneCard | null) => void) {
  const ref = useRef<HTMLDivElement>(null)
  const last = useRef<LaneCard | null>(null)
  const report = useRef(onCard)
  report.current = onCard
  useLayoutEffect(() => {
    const el = ref.current
    const card = el ? { top, width: el.offsetWidth, height: el.offsetHeight } : null
    if (sameCard(card, last.current)) return
    last.current = card
    report.current?.(card)
  })
  useEffect(
    () => () => {
      if (last.current) report.current?.(null)
      last.current = null
    },
    [],
  )
  return ref
}
