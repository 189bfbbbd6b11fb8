import { useEffect, useId, useState, type ReactNode } from 'react'
import { Icon } from '../lib/icons'
import { cn } from './cn'

/** Open content stays clipped until the opening animation is over. */
export const COLLAPSE_UNCLIP_MS = 320

/** The stats card's slower, springier motion, which also lifts the content by 4 px. */
export const SPRING_MOTION = { ms: 420, ease: 'cubic-bezier(0.22, 1, 0.36, 1)' } as const

export interface CollapseProps {
  open: boolean
  children: ReactNode
  className?: string
  /** "column" collapses sideways, for items in a row. */
  axis?: 'row' | 'column'
  /** Slower motion than the kit's default; the content lifts as it fades. */
  spring?: boolean
}

/**
 * Shows or hides its content by animating the grid row (or column) between 0fr and 1fr,
 * which both engines animate to the content's own size.
 */
export function Collapse({ open, children, className, axis = 'row', spring = false }: CollapseProps) {
  const [unclipped, setUnclipped] = useState(open)
  const unclipMs = spring ? SPRING_MOTION.ms : COLLAPSE_UNCLIP_MS
  useEffect(() => {
    if (!open) {
      setUnclipped(false)
      return
    }
    const timer = setTimeout(() => setUnclipped(true), unclipMs)
    return () => clearTimeout(timer)
  }, [open, unclipMs])
  const row = axis === 'row'
  return (
    <div
      data-state={open ? 'open' : 'closed'}
      inert={!open}
      aria-hidden={!open || undefined}
      className={cn(
        'grid origin-top transition-[grid-template-rows,grid-template-columns,opacity,filter,scale,translate] duration-300 ease-out',
        open ? 'opacity-100 blur-none' : 'scale-[0.97] opacity-0 blur-[6px]',
        row ? (open ? 'grid-rows-[1fr]' : 'grid-rows-[0fr]') : open ? 'grid-cols-[1fr]' : 'grid-cols-[0fr]',
        spring && !open && '-translate-y-1',
        className,
      )}
      style={spring ? { transitionDuration: `${SPRING_MOTION.ms}ms`, transitionTimingFunction: SPRING_MOTION.ease } : undefined}
    >
      <div className={cn(row ? 'min-h-0' : 'min-w-0', !(open && unclipped) && 'overflow-hidden')}>{children}</div>
    </div>
  )
}

export function SettingsSection({ title, children, className }: { title?: ReactNode; children: ReactNode; className?: string }) {
  return (
    <section className={cn('card p-4', className)}>
      {title && <h3 className="kicker mb-3">{title}</h3>}
      <div className="divide-y divide-line">{children}</div>
    </section>
  )
}

export function SettingRow({ label, hint, children }: { label: ReactNode; hint?: ReactNode; children?: ReactNode }) {
  return (
    <div className="flex min-h-12 items-center justify-between gap-4 py-2.5 first:pt-0 last:pb-0">
      <div className="min-w-0">
        <div className="text-sm font-medium">{label}</div>
        {hint && <div className="text-xs text-mute">{hint}</div>}
      </div>
      <div className="flex shrink-0 items-center gap-3">{children}</div>
    </div>
  )
}

/** A titled row that opens a panel of further settings; starts closed. */
export function Disclosure({ title, hint, children }: { title: ReactNode; hint?: ReactNode; children: ReactNode }) {
  const [open, setOpen] = useState(false)
  const id = useId()
  return (
    <div>
      <button
        type="button"
        aria-expanded={open}
        aria-controls={id}
        onClick={() => setOpen((o) => !o)}
        className="flex w-full items-center gap-3 py-2.5 text-left"
      >
        <span className="min-w-0 flex-1">
          <span className="block text-sm font-medium">{title}</span>
          {hint && <span className="block truncate text-xs text-mute">{hint}</span>}
        </span>
        <Icon name="chevron" size={16} className={cn('shrink-0 text-faint transition-transform duration-300', open && 'rotate-180')} />
      </button>
      <Collapse open={open}>
        <div id={id} className="mb-2 divide-y divide-line rounded-[12px] bg-black/15 px-3">
          {children}
        </div>
      </Collapse>
    </div>
  )
}
