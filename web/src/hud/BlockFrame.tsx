// One movable overlay block, placed by its corner and offsets. In edit mode the player drags it;
// it slides along the block it must avoid and lands clear of it.

import { useLayoutEffect, useRef, useState, type CSSProperties, type PointerEvent, type ReactNode, type Ref } from 'react'
import type { Placement } from '../ipc/types'
import { Icon } from '../lib/icons'
import { cn } from '../ui/cn'
import { BLOCK_MARGIN, inflateBox, moveOutOf, placementOf, slideAlong, type Box } from './placement'

export interface BlockFrameProps {
  place: Placement
  edit: boolean
  label: string
  width: number
  onPlace: (place: Placement) => void
  /** Receives the block's element, so the other blocks can measure it. */
  boxRef?: Ref<HTMLDivElement>
  /** The box of the block to keep away from, measured at the moment of the call. */
  other?: () => Box | null
  /** Anchor toward the other block, so this one grows away from it. */
  keepAway?: boolean
  /**
   * A band along the window's top that stands over the blocks for a while (the open menu's bar,
   * from `left` to `right`, down to `top`): a top-anchored block that reaches into it is drawn
   * below it meanwhile. Its place is unchanged.
   */
  clearOf?: Band | null
  children?: ReactNode
}

export interface Band {
  left: number
  right: number
  top: number
}

/** The block's box in window pixels. */
export function boxOf(el: Element): Box {
  const r = el.getBoundingClientRect()
  return { x: r.left, y: r.top, w: r.width, h: r.height }
}

/** The CSS position of a placed block: never drawn closer than the margin to the window edge. */
export function placementStyle(place: Placement): CSSProperties {
  const [vertical, horizontal] = place.anchor.split('-') as ['top' | 'bottom', 'left' | 'right']
  return {
    [vertical]: Math.max(BLOCK_MARGIN, place.offsetY),
    [horizontal]: Math.max(BLOCK_MARGIN, place.offsetX),
  }
}

interface Drag {
  pointer: number
  startX: number
  startY: number
  start: Box
  last: Box
}

/**
 * How far a block at `place`, drawn from `span.left` to `span.right` (what it draws, which may
 * reach beyond its own width: a HUD's readouts beside its map), is drawn lower to keep below `band`.
 */
export function dropBelow(place: Placement, span: { left: number; right: number }, band: Band | null | undefined): number {
  if (!band || !place.anchor.startsWith('top')) return 0
  const top = Math.max(BLOCK_MARGIN, place.offsetY)
  return top < band.top && span.left < band.right && span.right > band.left ? band.top - top : 0
}

/** The horizontal extent of what an element draws, its descendants included. */
function drawnSpan(el: Element): { left: number; right: number } {
  let left = Infinity
  let right = -Infinity
  for (const e of [el, ...el.querySelectorAll('*')]) {
    const r = e.getBoundingClientRect()
    if (r.width <= 0 || r.height <= 0) continue
    left = Math.min(left, r.left)
    right = Math.max(right, r.right)
  }
  return { left, right }
}

export function BlockFrame({ place, edit, label, width, onPlace, boxRef, other, keepAway, clearOf, children }: BlockFrameProps) {
  const own = useRef<HTMLDivElement | null>(null)
  const drag = useRef<Drag | null>(null)
  const right = place.anchor.endsWith('right')
  // Measured once the band comes (the menu opens): what the block draws, not its width, decides.
  const [drop, setDrop] = useState(0)
  useLayoutEffect(() => {
    const el = own.current
    setDrop(el && !edit && clearOf ? dropBelow(place, drawnSpan(el), clearOf) : 0)
  }, [clearOf, edit, place, width])

  const setRef = (el: HTMLDivElement | null) => {
    own.current = el
    if (typeof boxRef === 'function') boxRef(el)
    else if (boxRef) boxRef.current = el
  }

  const obstacle = () => other?.() ?? null
  const grown = (o: Box | null) => (o ? inflateBox(o, BLOCK_MARGIN) : null)
  const settle = (b: Box, o: Box | null) =>
    onPlace(placementOf(inflateBox(b, -BLOCK_MARGIN), window.innerWidth, window.innerHeight, keepAway ? o : null))

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (!edit || !own.current || e.button !== 0) return
    e.preventDefault()
    e.currentTarget.setPointerCapture?.(e.pointerId)
    const start = inflateBox(boxOf(own.current), BLOCK_MARGIN)
    drag.current = { pointer: e.pointerId, startX: e.clientX, startY: e.clientY, start, last: start }
  }

  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current
    if (!d || e.pointerId !== d.pointer) return
    const o = obstacle()
    const wanted = { ...d.start, x: d.start.x + e.clientX - d.startX, y: d.start.y + e.clientY - d.startY }
    d.last = slideAlong(wanted, d.last, grown(o), window.innerWidth, window.innerHeight)
    settle(d.last, o)
  }

  const onPointerEnd = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current
    if (!d || e.pointerId !== d.pointer) return
    drag.current = null
    const o = obstacle()
    const final = moveOutOf(d.last, grown(o), window.innerWidth, window.innerHeight) ?? d.start
    settle(final, o)
  }

  return (
    <div
      ref={setRef}
      data-block={label}
      className={cn(
        'absolute flex touch-none flex-col gap-2',
        right ? 'items-end' : 'items-start',
        edit ? 'pointer-events-auto cursor-move rounded-2xl outline-2 outline-offset-4 outline-amber outline-dashed' : 'pointer-events-none',
      )}
      style={{ ...placementStyle(place), ...(drop > 0 && { top: Math.max(BLOCK_MARGIN, place.offsetY) + drop }), width }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
    >
      {children}
      {edit && (
        <span className="pointer-events-none absolute top-2 right-2 flex items-center gap-1 rounded-full bg-amber px-2 py-0.5 text-[11px] font-semibold text-ink shadow">
          <Icon name="move" size={12} />
          {label}
        </span>
      )}
    </div>
  )
}
