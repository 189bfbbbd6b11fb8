// The kit's tooltip and pointer-hover state. Both end when the window is hidden or loses focus:
// a window hidden under the pointer never hears the pointer leave, so a native tooltip or a CSS
// hover would otherwise still stand when the window shows again.

import { cloneElement, useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactElement, type PointerEvent as ReactPointerEvent, type FocusEvent as ReactFocusEvent } from 'react'
import { createPortal } from 'react-dom'
import { cn } from './cn'

/** Calls `reset` whenever the page is hidden or the window loses focus. */
export function useWindowAway(reset: () => void) {
  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') reset()
    }
    document.addEventListener('visibilitychange', onVisibility)
    window.addEventListener('blur', reset)
    return () => {
      document.removeEventListener('visibilitychange', onVisibility)
      window.removeEventListener('blur', reset)
    }
  }, [reset])
}

/**
 * Whether the pointer is over an element, from its pointer events, cleared when the window goes
 * away. Spread `props` on the element and style it by `data-hover`.
 */
export function usePointerHover() {
  const [hover, setHover] = useState(false)
  const clear = useCallback(() => setHover(false), [])
  useWindowAway(clear)
  return {
    hover,
    props: {
      'data-hover': hover ? 'true' : undefined,
      onPointerEnter: () => setHover(true),
      onPointerMove: () => setHover(true),
      onPointerLeave: clear,
    },
  }
}

/** How long the pointer rests on an element before its tooltip shows. */
export const TOOLTIP_DELAY_MS = 500
const EDGE = 8
const GAP = 6

type TriggerProps = {
  onPointerEnter?: (e: ReactPointerEvent<HTMLElement>) => void
  onPointerLeave?: (e: ReactPointerEvent<HTMLElement>) => void
  onPointerDown?: (e: ReactPointerEvent<HTMLElement>) => void
  onFocus?: (e: ReactFocusEvent<HTMLElement>) => void
  onBlur?: (e: ReactFocusEvent<HTMLElement>) => void
}

// Keyboard focus only: a click's focus shows no tooltip.
function focusVisible(el: HTMLElement): boolean {
  try {
    return el.matches(':focus-visible')
  } catch {
    return false
  }
}

/**
 * A short text beside its one child, shown when the pointer rests on it or keyboard focus reaches
 * it; gone on leaving, pressing, Escape, or the window going away. The child keeps its own
 * accessible name; the tooltip only repeats it for the eye.
 */
export function Tooltip({ label, delayMs = TOOLTIP_DELAY_MS, children }: { label: string; delayMs?: number; children: ReactElement<TriggerProps> }) {
  const [open, setOpen] = useState(false)
  const [at, setAt] = useState<{ left: number; top: number } | null>(null)
  const trigger = useRef<HTMLElement | null>(null)
  const tip = useRef<HTMLDivElement | null>(null)
  const timer = useRef<number | undefined>(undefined)

  const close = useCallback(() => {
    window.clearTimeout(timer.current)
    setOpen(false)
    setAt(null)
  }, [])
  useWindowAway(close)
  useEffect(() => () => window.clearTimeout(timer.current), [])
  useEffect(() => {
    if (!open) return
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [open, close])

  // Below the trigger, centred on it and kept inside the window; above it when there is no room.
  useLayoutEffect(() => {
    if (!open || !trigger.current || !tip.current) return
    const t = trigger.current.getBoundingClientRect()
    const w = tip.current.offsetWidth
    const h = tip.current.offsetHeight
    const left = Math.max(EDGE, Math.min(t.left + t.width / 2 - w / 2, window.innerWidth - EDGE - w))
    const below = t.bottom + GAP
    const top = below + h <= window.innerHeight - EDGE ? below : Math.max(EDGE, t.top - GAP - h)
    setAt({ left, top })
  }, [open])

  const child = children.props
  const trig = cloneElement(children, {
    onPointerEnter: (e: ReactPointerEvent<HTMLElement>) => {
      child.onPointerEnter?.(e)
      trigger.current = e.currentTarget
      window.clearTimeout(timer.current)
      timer.current = window.setTimeout(() => setOpen(true), delayMs)
    },
    onPointerLeave: (e: ReactPointerEvent<HTMLElement>) => {
      child.onPointerLeave?.(e)
      close()
    },
    onPointerDown: (e: ReactPointerEvent<HTMLElement>) => {
      child.onPointerDown?.(e)
      close()
    },
    onFocus: (e: ReactFocusEvent<HTMLElement>) => {
      child.onFocus?.(e)
      trigger.current = e.currentTarget
      if (focusVisible(e.currentTarget)) setOpen(true)
    },
    onBlur: (e: ReactFocusEvent<HTMLElement>) => {
      child.onBlur?.(e)
      close()
    },
  })

  return (
    <>
      {trig}
      {open &&
        createPortal(
          <div
            ref={tip}
            role="tooltip"
            style={at ? { left: at.left, top: at.top } : { left: 0, top: 0, visibility: 'hidden' }}
            className={cn(
              'pointer-events-none fixed z-[9999] max-w-xs rounded-[9px] border border-line-2 bg-popover px-2 py-1',
              'text-xs whitespace-nowrap text-bone shadow-[0_8px_20px_rgba(0,0,0,0.45)]',
            )}
          >
            {label}
          </div>,
          document.body,
        )}
    </>
  )
}
