// The two notices shown above the launcher's pages and, in their compact form,
// over the game: an active ban, and a game running with more rights than this
// program (so its hotkeys and overlay may not reach the game).

import { commands, events } from '../ipc/commands'
import type { Ban } from '../ipc/types'
import { pad2 } from '../lib/format'
import { useFollow } from '../ipc/hooks'
import { Icon } from '../lib/icons'
import { useNow } from '../stores/pause'
import { Button } from '../ui/button'
import { cn } from '../ui/cn'

export const BAN_CLOCK_MS = 30000

/** The time left of a ban, counted in whole minutes rounded up (never under one). */
export function banRemaining(expiresAt: number, now: number): string {
  const n = Math.max(1, Math.ceil((expiresAt - now) / 60000))
  const d = Math.floor(n / 1440)
  const h = Math.floor((n % 1440) / 60)
  const m = n % 60
  if (d > 0) return `${d} ngày ${h} giờ`
  if (h > 0) return `${h} giờ ${m} phút`
  return `${m} phút`
}

/** hours:minutes day/month, all two-digit. */
export function banEnd(expiresAt: number): string {
  const d = new Date(expiresAt)
  return `${pad2(d.getHours())}:${pad2(d.getMinutes())} ${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}`
}

export function banActive(ban: Ban, now: number): boolean {
  return ban.expiresAt === null || ban.expiresAt > now
}

interface BanNoticeProps {
  ban: Ban | null | undefined
  compact?: boolean
  className?: string
}

/** Shown while the given ban is in force; nothing otherwise. */
export function BanNotice({ ban, ...rest }: BanNoticeProps) {
  // The clock only runs while there is a ban to count down.
  return ban ? <ActiveBan ban={ban} {...rest} /> : null
}

function ActiveBan({ ban, compact = false, className }: { ban: Ban; compact?: boolean; className?: string }) {
  const now = useNow(BAN_CLOCK_MS)
  if (!banActive(ban, now)) return null
  return (
    <div
      role="alert"
      className={cn(
        'flex items-start gap-3 rounded-[14px] border-2 border-danger/60 bg-danger/15 text-bone',
        compact ? 'gap-2 px-3 py-2 text-[13px]' : 'px-4 py-3 text-sm',
        className,
      )}
    >
      <Icon name="warning" size={compact ? 16 : 18} className="mt-0.5 shrink-0 text-danger-hi" />
      <div className="min-w-0">
        <div className="font-semibold">
          {ban.expiresAt === null ? (
            'Bạn đang bị cấm vĩnh viễn'
          ) : (
            <>
              {`Bạn đang bị cấm, còn ${banRemaining(ban.expiresAt, now)}`}
              <span className="font-normal text-mute">{` (hết hạn ${banEnd(ban.expiresAt)})`}</span>
            </>
          )}
        </div>
        {ban.message !== '' && <div className={cn('mt-0.5 text-mute', compact ? 'text-xs' : 'text-sm')}>{ban.message}</div>}
      </div>
    </div>
  )
}

export const ELEVATED_TEXT =
  'The Isle đang chạy bằng quyền quản trị nên phím F8/F9, nói PTT và overlay có thể không nhận được. ' +
  'Hãy mở Orvane bằng quyền quản trị (chuột phải → Run as administrator) hoặc tắt chạy bằng quyền quản trị cho Steam/The Isle.'

/** Whether the elevated-game notice is due: the host's answer, then every change it sends. */
export function useElevatedNotice(): boolean {
  return useFollow(events.gameElevated, commands.elevatedNotice, false) === true
}

export function ElevatedNotice({ show, compact = false, className }: { show: boolean; compact?: boolean; className?: string }) {
  if (!show) return null
  return (
    <div
      role="alert"
      className={cn(
        'flex items-start gap-3 rounded-[14px] border-2 border-amber/60 bg-amber/12 text-bone',
        compact ? 'gap-2 py-1.5 pr-1.5 pl-3 text-xs' : 'py-2 pr-2 pl-4 text-[13px]',
        className,
      )}
    >
      <Icon name="warning" size={compact ? 16 : 18} className="mt-1.5 shrink-0 text-amber" />
      <p className="m-0 min-w-0 flex-1 py-1 leading-relaxed">{ELEVATED_TEXT}</p>
      <Button
        variant="ghost"
        size="icon"
        aria-label="Đóng thông báo"
        title="Đóng"
        className="size-8 rounded-[10px]"
        // The notice leaves when the host answers with game://elevated false.
        onClick={() => commands.dismissElevatedNotice().catch(() => {})}
      >
        <Icon name="close" size={15} />
      </Button>
    </div>
  )
}
