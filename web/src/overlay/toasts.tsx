// The overlay's toasts: plain one-line notes and the rich notice card, both in
// the one stack at the player's chosen corner.

import type { ReactNode } from 'react'
import { toast } from 'sonner'
import { clockText, relativeTime } from '../lib/format'
import { Icon, type IconName } from '../lib/icons'
import {
  notifyKindLabels,
  notifyToastDuration,
  refundBy,
  refundSummary,
  updateAt,
  type Notification,
  type NotifyKind,
} from '../stores/notifications'
import { cn } from '../ui/cn'
import { raiseToast } from './toastHold'

export type ToastTone = 'amber' | 'teal' | 'sage' | 'danger'

export const toneText: Record<ToastTone, string> = {
  amber: 'text-amber',
  teal: 'text-teal-hi',
  sage: 'text-sage',
  danger: 'text-danger-hi',
}

const toneTile: Record<ToastTone, string> = {
  amber: 'bg-amber/15 text-amber',
  teal: 'bg-teal-hi/15 text-teal-hi',
  sage: 'bg-sage/15 text-sage',
  danger: 'bg-danger/15 text-danger-hi',
}

export const OVERLAY_TOAST_MS = 6000

export interface OverlayToast {
  text: string
  icon: IconName
  tone: ToastTone
  id: string
  duration?: number
}

/** A plain toast; the same id replaces the standing one. */
export function overlayToast({ text, icon, tone, id, duration = OVERLAY_TOAST_MS }: OverlayToast): void {
  raiseToast(id, () => toast(text, { id, duration, icon: <Icon name={icon} size={16} className={toneText[tone]} /> }))
}

export interface NoticeCardProps {
  tone: ToastTone
  icon: IconName
  label: string
  when?: string
  title: ReactNode
  text?: ReactNode
  children?: ReactNode
}

export function NoticeCard({ tone, icon, label, when, title, text, children }: NoticeCardProps) {
  return (
    <div className="flex w-full gap-3 rounded-[18px] border border-line-2 bg-panel-2 p-3 pr-4 text-bone">
      <div className={cn('flex size-9 shrink-0 items-center justify-center rounded-[10px]', toneTile[tone])}>
        <Icon name={icon} size={18} />
      </div>
      <div className="flex min-w-0 flex-1 flex-col gap-0.5">
        <div className="text-[10.5px] font-bold tracking-[0.14em] uppercase">
          <span className={toneText[tone]}>{label}</span>
          {when && <span className="font-normal tracking-normal text-faint normal-case"> · {when}</span>}
        </div>
        <div className="text-[14px] font-semibold">{title}</div>
        {text && <div className="line-clamp-2 text-[12.5px] text-mute">{text}</div>}
        {children && <div className="mt-1 flex flex-wrap items-center gap-2 text-[12px] text-faint">{children}</div>}
      </div>
    </div>
  )
}

const kindTone: Record<NotifyKind, ToastTone> = { admin: 'amber', update: 'teal', refund: 'sage' }

function kindIcon(n: Notification): IconName {
  if (n.kind === 'admin') return 'megaphone'
  if (n.kind === 'refund') return 'paw'
  return updateAt(n) !== null ? 'wrench' : 'download'
}

/** A notification of the web service as a rich toast. */
export function notificationToast(n: Notification, now = Date.now()): void {
  const at = updateAt(n)
  const by = refundBy(n)
  const id = `n${n.id}`
  raiseToast(id, () =>
    toast.custom(
      () => (
        <NoticeCard
          tone={kindTone[n.kind]}
          icon={kindIcon(n)}
          label={notifyKindLabels[n.kind]}
          when={relativeTime(n.t, now)}
          title={n.title}
          text={n.kind === 'refund' ? refundSummary(n) : n.body}
        >
          {n.kind === 'refund' && (
            <span className="pill border-sage/40 bg-sage/12 text-sage">
              <Icon name="check" size={12} /> Trong Garage
            </span>
          )}
          {at !== null && (
            <span className="pill border-teal-hi/40 bg-teal-hi/12 text-teal-hi">
              <Icon name="wrench" size={12} /> Bảo trì lúc {clockText(at)}
            </span>
          )}
          {by !== null && n.kind !== 'refund' && <span>{by}</span>}
        </NoticeCard>
      ),
      { id, duration: notifyToastDuration(n.kind) },
    ),
  )
}
