// The friend list's web calls and the list of pending friend requests.

import { useEffect, useRef, useState } from 'react'
import { toast } from 'sonner'
import { useData } from '../ipc/hooks'
import { Icon } from '../lib/icons'
import type { FriendRequest, FriendsReply as FriendsList } from '../ipc/api.gen'
import { webAnswer, webApi } from '../ipc/webApi'
import type { FriendRequestMessage } from '../ipc/live.gen'
import { Badge } from '../ui/bits'
import { Button } from '../ui/button'
import { cn } from '../ui/cn'
import { agoText } from '../card/cardText'
import { Isolate } from '../ui/isolate'
import { initialOf } from '../lib/format'

export type { FriendRequest, FriendsReply as FriendsList } from '../ipc/api.gen'

const FRIENDS_UNLOADED = 'Không tải được danh sách bạn bè'

export async function loadFriendsList(): Promise<FriendsList> {
  const answer = await webAnswer('GET /api/friends', FRIENDS_UNLOADED)
  // Any other status is a failed load, retried like a lost connection.
  if (!answer.ok) throw FRIENDS_UNLOADED
  return answer.body
}

/** The friends list, loaded once and again whenever `key` changes. */
export function useFriendsList(key: unknown) {
  const data = useData(loadFriendsList)
  const { reload } = data
  const seen = useRef(key)
  useEffect(() => {
    if (Object.is(seen.current, key)) return
    seen.current = key
    reload()
  }, [key, reload])
  return data
}

/** A round picture, or the name's first letter on teal. */
export function Avatar({ name, src, size = 40 }: { name: string; src?: string | null; size?: number }) {
  const initial = initialOf(name)
  return (
    <span
      className="flex shrink-0 items-center justify-center overflow-hidden rounded-full bg-teal font-display font-bold text-bone"
      style={{ width: size, height: size, fontSize: Math.round(size * 0.42) }}
    >
      {src ? <img src={src} alt="" draggable={false} className="size-full object-cover" /> : initial}
    </span>
  )
}

function viaText(invites: readonly FriendRequestMessage[], id: FriendRequest['id']): string {
  const invite = invites.find((i) => String(i.id) === String(id))
  if (invite?.via === 'card') return 'từ thẻ hồ sơ · '
  if (invite?.via === 'code') return 'từ mã kết bạn · '
  return ''
}

type Action = 'accept' | 'decline' | 'cancel'

function requestCall(action: Action, id: FriendRequest['id']) {
  const path = `/api/friends/${encodeURIComponent(String(id))}`
  if (action === 'cancel') return webApi('DELETE', path)
  return webApi('POST', `${path}/${action}`)
}

export interface FriendRequestListProps {
  incoming: FriendRequest[]
  outgoing: FriendRequest[]
  invites: readonly FriendRequestMessage[]
  now: number
  onChange: () => void
}

export function FriendRequestList({ incoming, outgoing, invites, now, onChange }: FriendRequestListProps) {
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set())
  if (incoming.length === 0 && outgoing.length === 0) return null

  const act = async (action: Action, id: FriendRequest['id']) => {
    const key = String(id)
    setBusy((b) => new Set(b).add(key))
    try {
      const reply = await requestCall(action, id)
      if (reply.status !== 200) toast.error('Không xử lý được lời mời')
    } catch {
      toast.error('Không xử lý được lời mời')
    } finally {
      setBusy((b) => {
        const next = new Set(b)
        next.delete(key)
        return next
      })
      onChange()
    }
  }

  const row = (r: FriendRequest, line: string, actions: React.ReactNode) => (
    <li key={String(r.id)} className="flex items-center gap-3 px-4 py-3" aria-label={r.name}>
      <Avatar name={r.name} src={r.avatar} />
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-semibold">
          <Isolate>{r.name}</Isolate>
        </div>
        <div className="truncate text-xs text-mute">{line}</div>
      </div>
      {actions}
    </li>
  )

  return (
    <div className="overflow-hidden rounded-[14px] border border-line" aria-label="Lời mời kết bạn">
      {incoming.length > 0 && (
        <section>
          <header className="flex items-center gap-2 border-b border-line bg-panel-2/60 px-4 py-2 text-sm font-semibold">
            Lời mời <Badge variant="warn">{`${incoming.length} mới`}</Badge>
          </header>
          <ul className="m-0 list-none divide-y divide-line p-0">
            {incoming.map((r) => {
              const disabled = busy.has(String(r.id))
              return row(
                r,
                viaText(invites, r.id) + agoText(r.at, now),
                <div className="flex gap-2">
                  <Button size="sm" variant="amber" disabled={disabled} onClick={() => act('accept', r.id)}>
                    <Icon name="check" size={15} />
                    Chấp nhận
                  </Button>
                  <Button size="sm" variant="ghost" disabled={disabled} onClick={() => act('decline', r.id)}>
                    Từ chối
                  </Button>
                </div>,
              )
            })}
          </ul>
        </section>
      )}
      {outgoing.length > 0 && (
        <section className={cn(incoming.length > 0 && 'border-t border-line')}>
          <header className="border-b border-line bg-panel-2/60 px-4 py-2 text-sm font-semibold">Đã gửi</header>
          <ul className="m-0 list-none divide-y divide-line p-0">
            {outgoing.map((r) =>
              row(
                r,
                `đang chờ trả lời · ${agoText(r.at, now)}`,
                <Button size="sm" variant="ghost" disabled={busy.has(String(r.id))} onClick={() => act('cancel', r.id)}>
                  Huỷ
                </Button>,
              ),
            )}
          </ul>
        </section>
      )}
    </div>
  )
}
