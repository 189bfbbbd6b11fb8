// The people pieces the clan views borrow from the friends pages: the initial
// avatar, the age text and the clan mate's profile card. They live here until
// the friends pages' own versions are in place; then this file only
// re-exports those.

import { useEffect, useState } from 'react'
import { webApi } from '../../ipc/webApi'
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../../ui/dialog'
import { Skeleton } from '../../ui/skeleton'
import { cn } from '../../ui/cn'

export function Avatar({ name, size = 40, className }: { name: string; size?: number; className?: string }) {
  const initial = [...name.trim()][0]?.toUpperCase() ?? '?'
  return (
    <span
      aria-hidden="true"
      className={cn('flex shrink-0 items-center justify-center rounded-full bg-teal font-display font-bold text-bone', className)}
      style={{ width: size, height: size, fontSize: Math.round(size * 0.42) }}
    >
      {initial}
    </span>
  )
}

export function agoText(at: number, now: number): string {
  const m = Math.max(0, Math.round((now - at) / 60000))
  if (m < 1) return 'vừa xong'
  if (m < 60) return `${m} phút trước`
  if (m < 1440) return `${Math.floor(m / 60)} giờ trước`
  return `${Math.floor(m / 1440)} ngày trước`
}

interface CardFrom {
  name?: string
  class?: string | null
  level?: number
}

/** A clan mate's profile card, loaded from the clan's card endpoint. */
export function ClanCardDialog({
  clanId,
  who,
  onClose,
}: {
  clanId: string
  who: { steamId: string; name: string } | null
  onClose: () => void
}) {
  const [state, setState] = useState<{ from: CardFrom } | { error: string } | null>(null)
  const steamId = who?.steamId
  useEffect(() => {
    setState(null)
    if (!steamId) return
    let current = true
    webApi<{ from?: CardFrom; error?: string }>('GET', `/api/clans/${clanId}/card?steamId=${steamId}`)
      .then((reply) => {
        if (!current) return
        if (reply.status === 200 && reply.body?.from) setState({ from: reply.body.from })
        else setState({ error: reply.body?.error || 'Không xem được thẻ.' })
      })
      .catch(() => current && setState({ error: 'Lỗi kết nối.' }))
    return () => {
      current = false
    }
  }, [clanId, steamId])

  return (
    <Dialog open={who !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-[min(680px,calc(100%-2rem))]">
        <DialogHeader>
          <DialogTitle>{`Thẻ hồ sơ · ${who?.name ?? ''}`}</DialogTitle>
          <DialogDescription>Loài và trưởng thành chỉ hiện khi người này đang online và không ẩn khủng long.</DialogDescription>
        </DialogHeader>
        {state === null ? (
          <Skeleton className="aspect-[8/5] w-full" />
        ) : 'error' in state ? (
          <p className="text-sm text-mute">{state.error}</p>
        ) : (
          <div className="flex items-center gap-3">
            <Avatar name={state.from.name ?? who?.name ?? ''} size={48} />
            <div className="flex flex-col">
              <span className="font-display font-bold">{state.from.name}</span>
              <span className="text-sm text-mute">
                {[state.from.class, state.from.level !== undefined ? `Cấp ${state.from.level}` : null].filter(Boolean).join(' · ')}
              </span>
            </div>
          </div>
        )}
      </DialogContent>
    </Dialog>
  )
}
