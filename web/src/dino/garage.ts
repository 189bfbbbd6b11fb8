// The player's garage as the web service keeps it, the rules that read it, and the requests of
// the garage and of the player actions on the dino being played.

import { pad2 } from '../lib/format'
import { webAnswer, webApi } from '../ipc/webApi'

// The garage's records as the web service's answer brings them, checked where it enters the pages.
export type { CurrentDino, GarageCommand, GarageReply as Garage, GarageSlot, MutationSlots } from '../ipc/api.gen'
import type { GarageCommand, GarageReply as Garage, GarageSlot } from '../ipc/api.gen'

export interface ActionReply {
  ok?: boolean
  error?: string
}

export const NOT_SIGNED_IN = 'Web chưa nhận đăng nhập của app.'
export const CONNECTION_FAILED = 'Lỗi kết nối, hãy thử lại.'

/** The host's own text for a failure that is one, else the fallback. */
export const failureText = (err: unknown, fallback = CONNECTION_FAILED) => (typeof err === 'string' ? err : fallback)

/** Ids from the service go into paths as one encoded segment each. */
export const slotPath = (id: string) => `/api/garage/${encodeURIComponent(id)}`

export const garageRequests = {
  fetch: () =>
    webAnswer('GET /api/garage', 'Không tải được garage.').then((answer) => ({
      status: answer.status,
      body: answer.ok ? answer.body : null,
    })),
  store: () => webApi<ActionReply>('POST', '/api/garage/store'),
  cancel: () => webApi<ActionReply>('POST', '/api/garage/cancel'),
  retrieve: (id: string, swap: boolean) => webApi<ActionReply>('POST', `/api/garage/retrieve/${encodeURIComponent(id)}`, { swap }),
  remove: (id: string) => webApi<ActionReply>('DELETE', slotPath(id)),
  rename: (id: string, name: string) => webApi<ActionReply>('PATCH', slotPath(id), { name }),
}

export type PlayerAction = 'unstuck' | 'slay'

export function playerAction(action: PlayerAction) {
  return webApi<ActionReply>('POST', `/api/player/${action}`)
}

/** "h:mm:ss" from an hour up, else "mm:ss". */
export function formatClock(seconds: number): string {
  const h = Math.floor(seconds / 3600)
  const m = Math.floor((seconds % 3600) / 60)
  const r = seconds % 60
  return h > 0 ? `${h}:${pad2(m)}:${pad2(r)}` : `${pad2(m)}:${pad2(r)}`
}

/** Whole seconds until a server time, rounded up; 0 without one or once it has passed. */
export function cooldownSeconds(time: number | null | undefined, now: number): number {
  if (typeof time !== 'number') return 0
  return Math.max(0, Math.ceil((time - now) / 1000))
}

export const isPending = (command: GarageCommand | null | undefined) =>
  command?.status === 'pending' || command?.status === 'sent'

export const isMoving = (slot: GarageSlot) => slot.status === 'storing' || slot.status === 'retrieving'

export const STORE_TYPE = 'garage.store'

/** How often the garage is asked again: quickly while something moves. */
export function pollInterval(garage: Garage | null): number {
  if (!garage) return 15000
  return isPending(garage.command) || (garage.slots ?? []).some(isMoving) ? 2000 : 15000
}

export interface Derived {
  count: number
  full: boolean
  cooldown: number
  pending: boolean
  commandSlot: GarageSlot | undefined
  isStore: boolean
  waitLeft: number
  wholeWait: number
  currentClass: string | undefined
}

export function derive(garage: Garage, now: number): Derived {
  const slots = garage.slots ?? []
  const count = slots.filter((s) => s.status !== 'failed').length
  const limit = garage.limit ?? 0
  const { retrieveUntil, storeUntil } = garage.cooldown ?? {}
  const later = Math.max(retrieveUntil ?? -Infinity, storeUntil ?? -Infinity)
  const command = garage.command
  const executeAt = command?.executeAt
  const createdAt = command?.createdAt ?? 0
  return {
    count,
    full: count >= limit,
    cooldown: cooldownSeconds(Number.isFinite(later) ? later : undefined, now),
    pending: isPending(command),
    commandSlot: command ? slots.find((s) => s.id === command.slotId) : undefined,
    isStore: command?.type === STORE_TYPE,
    waitLeft: cooldownSeconds(executeAt, now),
    wholeWait: typeof executeAt === 'number' ? Math.max(1, Math.round((executeAt - createdAt) / 1000)) : 1,
    currentClass: garage.current?.dino?.class ?? undefined,
  }
}

export type Notice = { tone: 'ok' | 'error'; text: string }

/**
 * What to announce of a new reply, given the command seen in the previous one: only a command
 * that was pending then and has now finished.
 */
export function commandOutcome(previous: { id: string; status?: string } | null, command: GarageCommand | null | undefined): Notice | null {
  if (!previous || !command || command.id !== previous.id || !isPending(previous)) return null
  if (command.status === 'done') {
    return { tone: 'ok', text: command.type === STORE_TYPE ? 'Đã cất khủng long vào garage.' : 'Đã lấy khủng long, kiểm tra lại trong game.' }
  }
  if (command.status === 'failed' && command.phase !== 'cancelled') {
    return { tone: 'error', text: command.error || 'Lệnh không hoàn tất.' }
  }
  return null
}

/** The load error of a garage reply, or null for a good one. */
export function loadErrorOf(reply: { status: number; body: Garage | null }): string | null {
  if (reply.status === 401) return 'Web chưa nhận đăng nhập của app. Cập nhật web hoặc đăng nhập lại launcher.'
  if (reply.status !== 200 || !reply.body || typeof reply.body !== 'object') return 'Không tải được garage.'
  return null
}

/** The failure of an action's reply, or null when it succeeded. */
export function actionFailure(reply: { status: number; body: ActionReply | null }, fallback: string): string | null {
  if (reply.status < 400 && reply.body?.ok !== false) return null
  if (reply.status === 401) return NOT_SIGNED_IN
  return reply.body?.error || fallback
}

export function slotStateText(slot: GarageSlot): string {
  if (slot.status === 'failed') return 'Thất bại'
  if (slot.status === 'storing') return 'Đang cất…'
  if (slot.status === 'retrieving') return 'Đang lấy ra…'
  let text = `${slot.sex === 'M' ? 'Đực' : 'Cái'} · ${Math.round((slot.growth ?? 0) * 100)}%`
  if (slot.elder) text += ' · Elder'
  else if (slot.prime) text += ' · Prime'
  return text
}

export function storedAgo(storedAt: number | undefined, now: number): string {
  const minutes = Math.max(0, Math.round((now - (storedAt ?? now)) / 60000))
  if (minutes < 1) return 'vừa xong'
  if (minutes < 60) return `${minutes} phút trước`
  if (minutes < 1440) return `${Math.floor(minutes / 60)} giờ trước`
  return `${Math.floor(minutes / 1440)} ngày trước`
}

export function commandTitle(phase: string | undefined, isStore: boolean): string {
  if (phase === 'waiting') return isStore ? 'Chuẩn bị cất' : 'Chuẩn bị lấy'
  return isStore ? 'Đang cất' : 'Đang lấy'
}

// The last garage and clock offset, kept for the page's life so that reopening the panel
// paints the last known garage at once.
let remembered: { body: Garage; offset: number } | null = null

export function rememberedGarage() {
  return remembered
}

export function rememberGarage(body: Garage, offset: number): void {
  remembered = { body, offset }
}

/** Forgets the remembered garage (tests only). */
export function forgetGarage(): void {
  remembered = null
}
