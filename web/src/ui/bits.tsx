// Small pieces of the kit: status pills, empty and error states, badges,
// cards and avatars.

import { cva, type VariantProps } from 'class-variance-authority'
import { useEffect, useRef, type ComponentProps, type ReactNode } from 'react'
import type { LiveStatus } from '../ipc/types'
import { addPulse, type Pulse } from '../lib/framePump'
import { Icon, type IconName } from '../lib/icons'
import { Button } from './button'
import { cn } from './cn'

export const liveStatusLook: Record<LiveStatus, { text: string; tone: string }> = {
  open: { text: 'Trực tiếp', tone: 'var(--color-sage)' },
  connecting: { text: 'Đang kết nối', tone: 'var(--color-faint)' },
  reconnecting: { text: 'Đang kết nối lại', tone: 'var(--color-amber)' },
  unauthorized: { text: 'Hết phiên đăng nhập', tone: 'var(--color-danger-hi)' },
  off: { text: 'Ngoại tuyến', tone: 'var(--color-faint)' },
}

export function LiveStatusPill({ status }: { status: LiveStatus }) {
  const look = liveStatusLook[status] ?? liveStatusLook.off
  return (
    <span
      role="status"
      className="pill border-0"
      style={{ color: look.tone, background: `color-mix(in srgb, ${look.tone} 12%, transparent)` }}
    >
      <LiveDot />
      {look.text}
    </span>
  )
}

// The dot is all that moves on an idle launcher: a few steps of its slow pulse are enough.
export const LIVE_PULSE: Pulse = { cycleMs: 2100, low: 0.35, steps: 8 }

/** The live dot, pulsing in the current colour. */
export function LiveDot(props: ComponentProps<'span'>) {
  const dot = useRef<HTMLSpanElement>(null)
  useEffect(() => addPulse(dot.current!, LIVE_PULSE), [])
  return <span ref={dot} {...props} className={cn('live-dot', props.className)} />
}

export function ArenaPill() {
  return <span className="pill border-amber/40 bg-amber/12 text-amber">trong đấu trường</span>
}

export function EmptyState({ icon, title, hint }: { icon: IconName; title: ReactNode; hint?: ReactNode }) {
  return (
    <div className="flex flex-col items-center gap-2 py-16 text-center">
      <Icon name={icon} size={28} className="text-faint" />
      <div className="font-display text-base font-semibold">{title}</div>
      {hint && <p className="max-w-sm text-sm text-mute">{hint}</p>}
    </div>
  )
}

export function LoadError({ error, onRetry }: { error: string; onRetry: () => void }) {
  return (
    <div role="alert" className="flex flex-col items-center gap-3 py-10 text-center">
      <Icon name="warning" size={22} className="text-danger-hi" />
      <p className="text-sm text-mute">{`Không tải được dữ liệu. ${error}`}</p>
      <Button size="sm" onClick={onRetry}>
        <Icon name="refresh" size={15} />
        Thử lại
      </Button>
    </div>
  )
}

export const badgeVariants = cva('inline-flex items-center gap-1 rounded-md border px-2 py-0.5 text-xs font-semibold whitespace-nowrap', {
  variants: {
    variant: {
      outline: 'border-line-2 text-bone',
      good: 'border-transparent bg-sage/12 text-sage',
      warn: 'border-transparent bg-amber/12 text-amber',
      bad: 'border-transparent bg-danger/15 text-danger-hi',
      muted: 'border-transparent bg-panel-2 text-mute',
    },
  },
  defaultVariants: { variant: 'outline' },
})

export function Badge({ className, variant, ...props }: ComponentProps<'span'> & VariantProps<typeof badgeVariants>) {
  return <span className={cn(badgeVariants({ variant }), className)} {...props} />
}

export function PanelCard({ className, ...props }: ComponentProps<'div'>) {
  return (
    <div
      className={cn('flex flex-col gap-5 rounded-[14px] border border-line bg-panel py-5 shadow-[0_1px_3px_rgba(0,0,0,0.25)]', className)}
      {...props}
    />
  )
}

export function PanelCardHeader({ className, ...props }: ComponentProps<'div'>) {
  return (
    <div
      className={cn('grid auto-rows-min grid-cols-[1fr_auto] items-start gap-1.5 px-5 [&>[data-action]]:col-start-2 [&>[data-action]]:row-span-2 [&>[data-action]]:row-start-1', className)}
      {...props}
    />
  )
}

export function PanelCardTitle({ className, ...props }: ComponentProps<'div'>) {
  return <div className={cn('font-display text-base leading-none font-bold', className)} {...props} />
}

export function PanelCardDescription({ className, ...props }: ComponentProps<'div'>) {
  return <div className={cn('text-sm text-mute', className)} {...props} />
}

export function PanelCardAction({ className, ...props }: ComponentProps<'div'>) {
  return <div data-action="" className={cn('self-start justify-self-end', className)} {...props} />
}

export function PanelCardContent({ className, ...props }: ComponentProps<'div'>) {
  return <div className={cn('px-5', className)} {...props} />
}

export function PanelCardFooter({ className, ...props }: ComponentProps<'div'>) {
  return <div className={cn('flex items-center px-5', className)} {...props} />
}

export function SquareAvatar({ src, className = 'size-8' }: { src?: string | null; className?: string }) {
  return (
    <span className={cn('flex shrink-0 items-center justify-center overflow-hidden rounded-lg bg-panel-2', className)}>
      {src ? (
        <img src={src} alt="" draggable={false} className="size-full object-cover" />
      ) : (
        <Icon name="user" size={15} className="text-faint" />
      )}
    </span>
  )
}
