// The player's notifications from the web service: the list, its live updates
// and read marks, and the small readings the pages make of one entry.

import { useCallback, useEffect, useRef, useState } from 'react'
import { events } from '../ipc/commands'
import { useEvent } from '../ipc/hooks'
import { webAnswer, webApi } from '../ipc/webApi'

export type NotifyKind = 'admin' | 'update' | 'refund'

export const notifyKinds: NotifyKind[] = ['admin', 'update', 'refund']

export const notifyKindLabels: Record<NotifyKind, string> = {
  admin: 'Tin từ admin',
  update: 'Cập nhật',
  refund: 'Hoàn khủng long',
}

export interface Notification {
  id: number
  t: number
  kind: NotifyKind
  title: string
  body: string
  meta: Record<string, unknown>
  important: boolean
  read: boolean
}

export const NOTIFICATIONS_KEPT = 50

const isPlainObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v)

export function normalizeNotification(value: unknown, read = false): Notification | null {
  if (!isPlainObject(value)) return null
  const { id, kind, title } = value
  if (typeof id !== 'number' || !notifyKinds.includes(kind as NotifyKind) || typeof title !== 'string') return null
  return {
    id,
    t: typeof value.t === 'number' ? value.t : Date.now(),
    kind: kind as NotifyKind,
    title,
    body: typeof value.body === 'string' ? value.body : '',
    meta: isPlainObject(value.meta) ? value.meta : {},
    important: value.important === true,
    read: typeof value.read === 'boolean' ? value.read : read,
  }
}

export function unreadCount(list: Notification[] | null, kind: NotifyKind | 'all' = 'all'): number {
  if (!list) return 0
  return list.filter((n) => !n.read && (kind === 'all' || n.kind === kind)).length
}

/** The time an update notification announces, or null. */
export function updateAt(n: Notification): number | null {
  return n.kind === 'update' && typeof n.meta.at === 'number' ? n.meta.at : null
}

export function nextUpdateNotice(list: Notification[] | null, now: number): Notification | null {
  let best: Notification | null = null
  for (const n of list ?? []) {
    const at = updateAt(n)
    if (at === null || at <= now) continue
    if (best === null || at < (updateAt(best) as number)) best = n
  }
  return best
}

export function notifyToastDuration(kind: NotifyKind): number {
  return kind === 'admin' ? 10000 : 8000
}

export function sexText(sex: unknown): string | null {
  if (sex === 'F') return 'Cái'
  if (sex === 'M') return 'Đực'
  return null
}

export function growthText(growth: unknown): string | null {
  if (typeof growth !== 'number' || !Number.isFinite(growth)) return null
  return `${Math.round(Math.min(1, Math.max(0, growth)) * 100)}%`
}

export function refundSummary(n: Notification): string {
  const reason = typeof n.meta.reason === 'string' && n.meta.reason !== '' ? n.meta.reason : n.body || null
  return [sexText(n.meta.sex), growthText(n.meta.growth), reason].filter((p) => p).join(' · ')
}

export function refundBy(n: Notification): string | null {
  return typeof n.meta.by === 'string' && n.meta.by !== '' ? n.meta.by : null
}

function sortNewestFirst(list: Notification[]): Notification[] {
  return [...list].sort((a, b) => b.t - a.t)
}

/**
 * The notification list while signed in (null while unknown), kept current by
 * the live feed, and `read` to mark entries read here and on the web service.
 */
export function useNotifications(loggedIn: boolean): {
  list: Notification[] | null
  read: (ids: number[] | 'all') => void
} {
  const [list, setList] = useState<Notification[] | null>(null)
  // Replies of a load started before a sign-out are dropped.
  const session = useRef(0)

  const load = useCallback(() => {
    const mine = session.current
    webAnswer('GET /api/me/notifications', '')
      .then((answer) => {
        if (mine !== session.current || !answer.ok) return
        setList(answer.body.items.map((i) => normalizeNotification(i)).filter((n): n is Notification => n !== null))
      })
      .catch(() => {})
  }, [])

  useEffect(() => {
    session.current += 1
    if (loggedIn) load()
    else setList(null)
  }, [loggedIn, load])

  useEvent(events.liveStatus, (status) => {
    if (status === 'open' && loggedIn) load()
  })

  useEvent(events.live, (message) => {
    if (message?.type === 'notify') {
      const n = normalizeNotification(message)
      if (!n) return
      setList((old) =>
        sortNewestFirst([n, ...(old ?? []).filter((o) => o.id !== n.id)]).slice(0, NOTIFICATIONS_KEPT),
      )
    } else if (message?.type === 'notify-revoke') {
      setList((old) => (old ? old.filter((o) => o.id !== message.id) : old))
    }
  })

  const read = useCallback((ids: number[] | 'all') => {
    setList((old) => old && old.map((n) => (ids === 'all' || ids.includes(n.id) ? { ...n, read: true } : n)))
    webApi('POST', '/api/me/notifications/read', ids === 'all' ? { all: true } : { ids }).catch(() => {})
  }, [])

  return { list, read }
}
