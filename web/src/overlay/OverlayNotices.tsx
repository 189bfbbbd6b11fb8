// The restart or maintenance banner at the top, and the overlay's toast stack
// for notifications, zones, Prime, cards and friend requests.

import { useEffect, useState, type CSSProperties } from 'react'
import type { ToasterProps } from 'sonner'
import { events } from '../ipc/commands'
import { useEvent } from '../ipc/hooks'
import { formatDuration, clockText } from '../lib/format'
import { Icon } from '../lib/icons'
import type { RestartDeadline } from '../stores/live'
import { nextUpdateNotice, normalizeNotification, type Notification } from '../stores/notifications'
import { useNow } from '../stores/pause'
import { cn } from '../ui/cn'
import { Toaster } from '../notices/toaster'
import { clearTop, useClearOfBlocks, useLaneCard, type LaneCard, type Spot } from './lane'
import { useWindowSize } from './chrome'
import type { Box } from '../hud/placement'
import { layerProps } from './stacking'
import { notificationToast } from './toasts'
import { dismissToast, holdToasts } from './toastHold'

export const NOTICE_TOP = 14
export const NOTICE_TOP_MENU = 84
export const TOAST_EDGE = 14
export const TOAST_W = 352
/** A toast's usual height, for keeping the stack at the top off a card it would meet. */
export const TOAST_H = 72

export type BannerTone = 'danger' | 'amber' | 'neutral'

/** Red in the last minute, amber in the last five, quiet before. */
export function restartTone(remaining: number): BannerTone {
  if (remaining < 60000) return 'danger'
  if (remaining < 300000) return 'amber'
  return 'neutral'
}

const bannerLook: Record<BannerTone, string> = {
  danger: 'border-danger-hi text-danger-hi',
  amber: 'border-amber text-amber',
  neutral: 'border-line-2 text-mute',
}

export interface OverlayNoticesProps {
  shown: boolean
  menu: boolean
  /** The big map is open. */
  bigMap?: boolean
  position: string
  restart: RestartDeadline | null
  /** The notification list, for a coming maintenance. */
  notifications: Notification[] | null
  /** Receives the banner's drawn size, so the cards below it can make room. */
  onBanner?: (card: LaneCard | null) => void
  /** Distance of the bottom toasts from the window's bottom edge. */
  bottom?: number
  /** Cards at the top (the battle strip) that toasts at the top stand below where they would meet. */
  below?: readonly Box[]
}

const POSITIONS = new Set(['top-left', 'top-center', 'top-right', 'bottom-left', 'bottom-center', 'bottom-right'])

export function OverlayNotices({ shown, menu, bigMap = false, position, restart, notifications, onBanner, bottom = TOAST_EDGE, below = [] }: OverlayNoticesProps) {
  const { width } = useWindowSize()
  // A countdown stands only for a coming restart or maintenance; without one, no clock runs.
  const now = useNow(1000, shown && ((restart !== null && restart.end > Date.now()) || nextUpdateNotice(notifications, Date.now()) !== null))
  const top = menu ? NOTICE_TOP_MENU : NOTICE_TOP
  const [bannerCard, setBannerCard] = useState<LaneCard | null>(null)
  // Centred at its top until measured; then clear of the HUD, minimap and stats blocks (in a
  // narrow window, a game in a half-screen tile, the centred banner reached over the minimap).
  // The open big map stands over the blocks and below the banner: the banner keeps its own place.
  const [clear, setClear] = useState<Spot | null>(null)
  const spot = bigMap ? null : clear
  const banner = useLaneCard(
    spot?.y ?? top,
    (card) => {
      setBannerCard(card)
      onBanner?.(card)
    },
    spot?.x,
  )
  useClearOfBlocks(banner, top, setClear)

  // Toasts that arrive while the overlay is hidden are not shown later.
  useEvent(events.live, (message) => {
    if (message?.type === 'notify') {
      const n = normalizeNotification(message)
      if (n && shown) notificationToast(n)
    } else if (message?.type === 'notify-revoke') {
      dismissToast(`n${String(message.id)}`)
    }
  })

  // The pointer can rest on the stack only while the menu takes it; with the menu gone the
  // waiting toasts come in.
  const holding = menu && shown
  useEffect(() => {
    if (!holding) holdToasts(false)
  }, [holding])
  useEffect(() => () => holdToasts(false), [])

  let content = null
  let tone: BannerTone = 'neutral'
  if (shown && restart && restart.end > now) {
    const remaining = restart.end - now
    tone = restartTone(remaining)
    content = (
      <>
        <Icon name="refresh" size={15} />
        <span>
          {restart.kind === 'admin' ? 'Admin khởi động lại server' : 'Server sẽ khởi động lại'} sau{' '}
          <b className="tnum">{formatDuration(remaining)}</b>
          <span className="text-mute"> · khủng long được lưu</span>
        </span>
      </>
    )
  } else if (shown) {
    const update = nextUpdateNotice(notifications, now)
    const at = update?.meta.at
    if (update && typeof at === 'number') {
      tone = 'amber'
      content = (
        <>
          <Icon name="wrench" size={15} />
          <span>
            Bảo trì server lúc <b>{clockText(at)}</b>
            <span className="text-mute">
              {' '}
              · còn <b className="tnum">{formatDuration(at - now)}</b> · khủng long được lưu trước khi tắt
            </span>
          </span>
        </>
      )
    }
  }

  // The toasts at the top stand below the banner, and below a card in their column: in a narrow
  // window the centred battle strip reaches into the stack's corner.
  const at = (POSITIONS.has(position) ? position : 'top-right') as NonNullable<ToasterProps['position']>
  const underBanner = content && bannerCard && bannerCard.height > 0 ? bannerCard.top + bannerCard.height + 8 : top
  const column = at === 'top-left' ? TOAST_EDGE : at === 'top-right' ? width - TOAST_EDGE - TOAST_W : (width - TOAST_W) / 2
  const stackTop = at.startsWith('top') ? clearTop({ x: column, y: underBanner, w: TOAST_W, h: TOAST_H }, below) : underBanner
  return (
    <>
      {content && (
        <div
          ref={banner}
          role="alert"
          data-layer="banner"
          className={cn(
            'pointer-events-none absolute flex items-center gap-2 rounded-[12px] border bg-ink/90 px-3.5 py-1.5 text-[13px] whitespace-nowrap',
            !spot && 'left-1/2 -translate-x-1/2',
            bannerLook[tone],
          )}
          style={{
            top: spot?.y ?? top,
            left: spot?.x,
            transition: 'color 300ms, border-color 300ms, top 200ms, left 200ms',
            animation: 'o-drop-in 200ms ease-out',
            zIndex: layerProps('banner').style.zIndex,
          }}
        >
          {content}
        </div>
      )}
      <div
        data-layer="toasts"
        className="relative"
        style={{ visibility: shown ? 'visible' : 'hidden', zIndex: layerProps('toasts').style.zIndex }}
        onPointerEnter={() => holding && holdToasts(true)}
        onPointerLeave={() => holdToasts(false)}
      >
        <Toaster
          position={at}
          closeButton={false}
          visibleToasts={3}
          offset={{ top: stackTop, bottom, left: TOAST_EDGE, right: TOAST_EDGE }}
          style={{ '--width': `${TOAST_W}px` } as CSSProperties}
          toastOptions={{ classNames: { toast: 'overlay-toast' } }}
        />
      </div>
    </>
  )
}
