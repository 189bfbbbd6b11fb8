// The player's notifications in the launcher: the bell, the side sheet with
// the list, and the dialog that holds one important notification until read.
// Server titles and bodies are only ever rendered as text.

import { useRef, useState, type ReactNode } from 'react'
import { clockText, isToday, relativeTime } from '../lib/format'
import { Icon, type IconName } from '../lib/icons'
import {
  growthText,
  notifyKindLabels,
  refundBy,
  sexText,
  unreadCount,
  updateAt,
  type Notification,
  type NotifyKind,
} from '../stores/notifications'
import { useNow } from '../stores/pause'
import { EmptyState } from '../ui/bits'
import { Button } from '../ui/button'
import { cn } from '../ui/cn'
import { Dialog, DialogContent, DialogHeader, DialogTitle } from '../ui/dialog'
import { Segmented } from '../ui/segmented'
import { Sheet, SheetClose, SheetContent, SheetDescription, SheetTitle } from '../ui/sheet'
import { Skeleton } from '../ui/skeleton'
import { Tooltip } from '../ui/tooltip'
import { Isolate } from '../ui/isolate'

export const NOTIFICATION_CLOCK_MS = 30000

export type NotifyFilter = 'all' | NotifyKind

export const notifyFilters: { value: NotifyFilter; label: string }[] = [
  { value: 'all', label: 'Tất cả' },
  { value: 'admin', label: 'Admin' },
  { value: 'update', label: 'Cập nhật' },
  { value: 'refund', label: 'Hoàn dino' },
]

const tones: Record<NotifyKind, { text: string; tile: string }> = {
  admin: { text: 'text-amber', tile: 'bg-amber/15 text-amber' },
  update: { text: 'text-teal-hi', tile: 'bg-teal-hi/15 text-teal-hi' },
  refund: { text: 'text-sage', tile: 'bg-sage/15 text-sage' },
}

/** The count on the bell's badge. */
export function badgeText(count: number): string {
  return count > 99 ? '99+' : String(count)
}

export function NotificationBell({ count, onClick }: { count: number; onClick: () => void }) {
  return (
    // The kit's tooltip, not the engine's own: it goes with the press that opens the centre, where
    // the engine's stood over the sheet's "Đọc hết" until the pointer moved away.
    <Tooltip label="Thông báo">
      <button
        type="button"
        aria-label={count > 0 ? `Thông báo, ${count} chưa đọc` : 'Thông báo'}
        onClick={onClick}
        className="relative inline-flex size-8 shrink-0 items-center justify-center rounded-[10px] text-mute transition-colors hover:bg-panel-2 hover:text-bone"
      >
        <Icon name="bell" size={17} />
        {count > 0 && (
          <span
            // A new key remounts the badge, so it zooms in again on every change.
            key={count}
            aria-hidden="true"
            className="absolute -top-1 -right-1 flex h-[18px] min-w-[18px] animate-[o-zoom-in_200ms_ease-out] items-center justify-center rounded-full bg-amber px-1 text-[11px] leading-none font-bold text-[#11211b] ring-2 ring-ink"
          >
            {badgeText(count)}
          </span>
        )}
      </button>
    </Tooltip>
  )
}

function tileIcon(n: Notification): IconName {
  if (n.kind === 'admin') return 'megaphone'
  if (n.kind === 'refund') return 'paw'
  return updateAt(n) !== null ? 'wrench' : 'download'
}

export function NotificationTile({ n, size = 32 }: { n: Notification; size?: number }) {
  return (
    <span
      data-icon-name={tileIcon(n)}
      className={cn('flex shrink-0 items-center justify-center rounded-[10px]', tones[n.kind].tile)}
      style={{ width: size, height: size }}
    >
      <Icon name={tileIcon(n)} size={Math.round(size / 2)} />
    </span>
  )
}

export function NotificationMeta({ n, now }: { n: Notification; now: number }) {
  return (
    <div className="flex min-w-0 items-center gap-1.5 text-[11px] text-faint">
      <span className={cn('font-semibold tracking-wider uppercase', tones[n.kind].text)}>{notifyKindLabels[n.kind]}</span>
      {n.important && <span className="pill border-amber/40 bg-amber/12 px-1.5 py-0 text-[10px] text-amber">Quan trọng</span>}
      <span className="truncate">{`· ${relativeTime(n.t, now)}`}</span>
    </div>
  )
}

function Field({ label, value, wide }: { label: string; value: string; wide?: boolean }) {
  return (
    <div className={cn('rounded-[10px] border border-line bg-ink-2 px-3 py-2', wide && 'col-span-2')}>
      <div className="text-[11.5px] text-faint">{label}</div>
      <div className="text-[13px] font-semibold break-words text-bone">
        <Isolate>{value}</Isolate>
      </div>
    </div>
  )
}

const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null)

const longDate = new Intl.DateTimeFormat('vi-VN', { weekday: 'long', day: '2-digit', month: '2-digit', year: 'numeric' })

export function NotificationDetail({ n }: { n: Notification }) {
  if (n.kind === 'refund') {
    const species = text(n.meta.species)
    const sexGrowth = [sexText(n.meta.sex), growthText(n.meta.growth)].filter((p) => p).join(' · ')
    const reason = text(n.meta.reason) ?? text(n.body)
    const by = refundBy(n)
    return (
      <div className="flex flex-col gap-2">
        <div className="grid grid-cols-2 gap-2">
          {species && <Field label="Loài" value={species} />}
          {sexGrowth && <Field label="Giới tính · growth" value={sexGrowth} />}
          {reason && <Field label="Lý do" value={reason} wide />}
          {by && <Field label="Người hoàn" value={by} wide />}
        </div>
        <span className="pill self-start border-sage/40 bg-sage/12 text-sage">
          <Icon name="check" size={12} />
          Đã vào Garage
        </span>
      </div>
    )
  }
  const at = updateAt(n)
  const by = text(n.meta.by)
  return (
    <div className="flex flex-col gap-2.5">
      {n.body !== '' && (
        <p className="m-0 text-[13px] leading-relaxed break-words whitespace-pre-line text-mute">
          <Isolate>{n.body}</Isolate>
        </p>
      )}
      {at !== null && (
        <div className="flex items-center gap-3 rounded-[10px] border border-line bg-ink-2 px-3 py-2.5">
          <Icon name="wrench" size={18} className="shrink-0 text-teal-hi" />
          <span className="font-display text-lg leading-none font-bold text-bone tnum">{clockText(at)}</span>
          <span className="text-[13px] text-mute first-letter:uppercase">{longDate.format(at)}</span>
        </div>
      )}
      {by && <div className="text-xs text-faint"><Isolate>{`Gửi bởi ${by}`}</Isolate></div>}
    </div>
  )
}

function summaryOf(n: Notification): string | null {
  if (n.kind === 'refund') {
    return [text(n.meta.species), sexText(n.meta.sex), growthText(n.meta.growth)].filter((p) => p).join(' · ') || null
  }
  return n.body !== '' ? n.body : null
}

function NotificationRow({
  n,
  now,
  open,
  onPress,
}: {
  n: Notification
  now: number
  open: boolean
  onPress: () => void
}) {
  const summary = open ? null : summaryOf(n)
  return (
    <li
      data-read={n.read}
      className={cn(
        'rounded-[14px] border transition-colors',
        open ? 'border-2 border-line-2 bg-panel-2' : 'border-transparent hover:bg-panel-2/60',
      )}
    >
      <button type="button" aria-expanded={open} onClick={onPress} className="flex w-full items-start gap-3 p-2.5 text-left">
        <NotificationTile n={n} />
        <span className="flex min-w-0 flex-1 flex-col gap-0.5">
          <NotificationMeta n={n} now={now} />
          <span className={cn('text-[13.5px] break-words', n.read ? 'font-medium text-mute' : 'font-semibold text-bone')}>
            <Isolate>{n.title}</Isolate>
          </span>
          {summary && (
            <span className="truncate text-xs text-faint">
              <Isolate>{summary}</Isolate>
            </span>
          )}
        </span>
        {!n.read && <span data-unread-dot="" className="mt-1.5 size-2 shrink-0 rounded-full bg-amber" />}
      </button>
      {open && (
        <div className="pr-3 pb-3 pl-[54px]">
          <NotificationDetail n={n} />
        </div>
      )}
    </li>
  )
}

function Section({ title, items, children }: { title: string; items: Notification[]; children: (n: Notification) => ReactNode }) {
  if (items.length === 0) return null
  return (
    <section className="flex flex-col gap-1">
      <h3 className="kicker m-0 px-2.5 pt-2 pb-1">{title}</h3>
      <ul className="m-0 flex list-none flex-col gap-1 p-0">{items.map(children)}</ul>
    </section>
  )
}

export interface NotificationCentreProps {
  open: boolean
  onOpenChange: (open: boolean) => void
  list: Notification[] | null
  read: (ids: number[] | 'all') => void
}

export function NotificationCentre({ open, onOpenChange, list, read }: NotificationCentreProps) {
  const now = useNow(NOTIFICATION_CLOCK_MS)
  const [filter, setFilter] = useState<NotifyFilter>('all')
  const [openId, setOpenId] = useState<number | null>(null)
  const unread = unreadCount(list)

  const options = notifyFilters.map((f) => {
    const count = unreadCount(list, f.value)
    return { value: f.value, label: count > 0 ? `${f.label} ${count}` : f.label }
  })
  const shown = list?.filter((n) => filter === 'all' || n.kind === filter) ?? null

  const press = (n: Notification) => {
    setOpenId((id) => (id === n.id ? null : n.id))
    if (!n.read) read([n.id])
  }
  const row = (n: Notification) => (
    <NotificationRow key={n.id} n={n} now={now} open={openId === n.id} onPress={() => press(n)} />
  )

  return (
    <Sheet open={open} onOpenChange={onOpenChange}>
      <SheetContent>
        <div className="flex items-start gap-2 border-b border-line px-5 pt-5 pb-4">
          <div className="min-w-0 flex-1">
            <SheetTitle>Thông báo</SheetTitle>
            <SheetDescription>{unread > 0 ? `${unread} chưa đọc` : 'Đã đọc hết'}</SheetDescription>
          </div>
          <Button size="sm" className="h-8 px-2.5 text-xs" disabled={unread === 0} onClick={() => read('all')}>
            <Icon name="checks" size={15} />
            Đọc hết
          </Button>
          <SheetClose asChild>
            <Button variant="ghost" size="icon" aria-label="Đóng" className="size-8 rounded-[10px]">
              <Icon name="close" size={16} />
            </Button>
          </SheetClose>
        </div>
        <div className="px-5 pt-4 pb-2">
          <Segmented label="Lọc thông báo" value={filter} options={options} onValueChange={setFilter} itemClassName="px-1 text-xs" />
        </div>
        <div className="min-h-0 flex-1 overflow-x-hidden overflow-y-auto px-3 pb-4">
          {shown === null ? (
            <div className="flex flex-col gap-2 px-2 pt-3">
              {[0, 1, 2].map((i) => (
                <Skeleton key={i} className="h-[60px] rounded-[14px]" />
              ))}
            </div>
          ) : shown.length === 0 ? (
            <EmptyState
              icon="bell"
              title="Chưa có thông báo"
              hint={filter === 'all' ? 'Tin admin, cập nhật và khủng long được hoàn sẽ hiện ở đây.' : undefined}
            />
          ) : (
            <>
              <Section title="Hôm nay" items={shown.filter((n) => isToday(n.t, now))}>
                {row}
              </Section>
              <Section title="Trước đó" items={shown.filter((n) => !isToday(n.t, now))}>
                {row}
              </Section>
            </>
          )}
        </div>
      </SheetContent>
    </Sheet>
  )
}

/**
 * One important notification in front of everything until it is read. Every
 * way of closing the dialog counts as reading it.
 */
export function ImportantNotification({ n, onRead }: { n: Notification | null; onRead: (n: Notification) => void }) {
  const now = useNow(NOTIFICATION_CLOCK_MS)
  // Keeps the content in place while the dialog animates out.
  const last = useRef<Notification | null>(n)
  if (n) last.current = n
  const shown = n ?? last.current
  return (
    <Dialog open={n !== null} onOpenChange={(next) => !next && n && onRead(n)}>
      {shown && (
        <DialogContent className="max-w-[min(28rem,calc(100%-2rem))]" aria-describedby={undefined}>
          <DialogHeader className="gap-2">
            <NotificationMeta n={shown} now={now} />
            <DialogTitle className="break-words">
              <Isolate>{shown.title}</Isolate>
            </DialogTitle>
          </DialogHeader>
          <NotificationDetail n={shown} />
          <div className="flex justify-end">
            <Button size="sm" variant="amber" onClick={() => n && onRead(n)}>
              Đã đọc
            </Button>
          </div>
        </DialogContent>
      )}
    </Dialog>
  )
}
