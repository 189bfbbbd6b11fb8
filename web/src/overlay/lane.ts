// The top centre of the overlay holds three things: the restart or maintenance banner, the
// battle strip and, by default, the kill feed. Each keeps its own place until another one
// would cover it; then it moves down below that one, without touching the stored settings.
// The battle strip also keeps off the blocks the player placed (the HUD, minimap and stats):
// it moves sideways, or down, rather than covering them.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type Dispatch, type RefObject, type SetStateAction } from 'react'
import type { Band } from '../hud/BlockFrame'
import { boxesOverlap, type Box } from '../hud/placement'
import { useWindowSize } from './chrome'
import { TOP } from './menu/panels'

/** Space left between stacked cards. */
export const LANE_GAP = 8
/** The battle strip's top with nothing above it. */
export const STRIP_TOP = 16

/** The least distance of a card moved sideways from the window's edge. */
export const LANE_EDGE = 8

/** A card at the top, as drawn: its top, width and height, and its left edge when it is not centred. */
export interface LaneCard {
  top: number
  width: number
  height: number
  left?: number
}

export function laneBox(card: LaneCard, windowWidth: number): Box {
  return { x: card.left ?? (windowWidth - card.width) / 2, y: card.top, w: card.width, h: card.height }
}

export interface Spot {
  x: number
  y: number
}

/**
 * Where a top card of w x h goes so that it covers none of `blocks`: centred at `top` when
 * nothing is in the way, else at the same height moved sideways to the free place nearest the
 * centre, else the same one block lower, below each block in turn. Where nothing is free, it
 * stays centred at `top`.
 */
export function clearSpot(w: number, h: number, top: number, windowWidth: number, windowHeight: number, blocks: readonly Box[]): Spot {
  const centred = (windowWidth - w) / 2
  const tops = [top, ...blocks.map((b) => b.y + b.h + LANE_GAP).filter((y) => y > top)].sort((a, b) => a - b)
  for (const y of tops) {
    if (y + h > windowHeight) break
    const hits = blocks.filter((b) => b.y < y + h + LANE_GAP && y < b.y + b.h + LANE_GAP)
    const free = (x: number) => !hits.some((b) => x < b.x + b.w + LANE_GAP && b.x < x + w + LANE_GAP)
    if (free(centred)) return { x: centred, y }
    const xs = hits
      .flatMap((b) => [b.x - LANE_GAP - w, b.x + b.w + LANE_GAP])
      .filter((x) => x >= LANE_EDGE && x + w <= windowWidth - LANE_EDGE && free(x))
      .sort((a, b) => Math.abs(a - centred) - Math.abs(b - centred))
    if (xs.length > 0) return { x: xs[0], y }
  }
  return { x: centred, y: top }
}

/**
 * The boxes of the blocks on screen a top card keeps off, each with the text column a HUD
 * preset sets beside its frame; the kill feed makes room for the cards itself.
 */
function blockBoxes(): Box[] {
  return [...document.querySelectorAll('[data-block]:not([data-block="Kill feed"])')].map((el) => {
    let { left, top, right, bottom } = el.getBoundingClientRect()
    for (const side of el.querySelectorAll('[data-slot="hud-side"]:not([aria-hidden="true"])')) {
      const r = side.getBoundingClientRect()
      left = Math.min(left, r.left)
      top = Math.min(top, r.top)
      right = Math.max(right, r.right)
      bottom = Math.max(bottom, r.bottom)
    }
    return { x: left, y: top, w: right - left, h: bottom - top }
  })
}

/**
 * After every render, the place of the card in `ref` clear of the blocks (`clearSpot`), given to
 * `onSpot` when it changes. The card's own size decides, not where it stands, so it settles.
 */
export function useClearOfBlocks(ref: RefObject<HTMLElement | null>, top: number, onSpot: Dispatch<SetStateAction<Spot | null>>) {
  useLayoutEffect(() => {
    const el = ref.current
    if (!el) return
    const next = clearSpot(el.offsetWidth, el.offsetHeight, top, window.innerWidth, window.innerHeight, blockBoxes())
    onSpot((old) => (old !== null && old.x === next.x && old.y === next.y ? old : next))
  })
}

/** The room kept beside the open menu's bar. */
const BAR_GAP = 14

/**
 * The band along the window's top that the open menu's bar stands over, from a little left of it
 * to a little right of it, down to TOP (below the bar); null while the menu is closed. The bar is
 * still growing in as it is measured: the gap on each side covers that.
 */
export function useMenuBarBand(menu: boolean): Band | null {
  const { width } = useWindowSize()
  const [band, setBand] = useState<Band | null>(null)
  useLayoutEffect(() => {
    const nav = menu ? document.querySelector('nav[aria-label="Menu overlay"]') : null
    const r = nav?.getBoundingClientRect()
    setBand(r ? { left: r.left - BAR_GAP, right: r.right + BAR_GAP, top: TOP } : null)
  }, [menu, width])
  return band
}

/** The band as a box that the kill feed keeps below. */
export function bandBox(band: Band): Box {
  return { x: band.left, y: 0, w: band.right - band.left, h: band.top - LANE_GAP }
}

/**
 * The battle strip sits under the notice banner while one shows, and below the open menu's bar
 * (which stands over it at the top centre, where it would hide the battle's phase and clock).
 */
export function stripTop(banner: LaneCard | null, menu = false): number {
  const own = menu ? TOP : STRIP_TOP
  return banner ? Math.max(own, banner.top + banner.height + LANE_GAP) : own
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
  return a === b || (a !== null && b !== null && a.top === b.top && a.width === b.width && a.height === b.height && a.left === b.left)
}

/**
 * Measures a top card after every render and reports its drawn size whenever it changes, and
 * null once it is gone; `left` is its left edge when it is not centred. The card's element
 * takes the returned ref.
 */
export function useLaneCard(top: number, onCard?: (card: LaneCard | null) => void, left?: number) {
  const ref = useRef<HTMLDivElement>(null)
  const last = useRef<LaneCard | null>(null)
  const report = useRef(onCard)
  report.current = onCard
  useLayoutEffect(() => {
    const el = ref.current
    const card = el ? { top, width: el.offsetWidth, height: el.offsetHeight, ...(left === undefined ? {} : { left }) } : null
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

/**
 * A top card as its drawer last reported it (through `useLaneCard`), so that the cards below it
 * can keep clear; a report of the same size and place keeps the old value.
 */
export function useDrawnCard(): [LaneCard | null, (card: LaneCard | null) => void] {
  const [card, setCard] = useState<LaneCard | null>(null)
  const onCard = useCallback((next: LaneCard | null) => setCard((old) => (sameCard(old, next) ? old : next)), [])
  return [card, onCard]
}
