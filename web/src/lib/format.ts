// Shared formatters: death causes, who killed whom, times and countdowns, and
// the number texts of the UI kit. All texts are Vietnamese; all times local.

import type { Actor, KillRecord } from '../ipc/types'
import type { IconName } from './icons'
import { formatNumber } from './number'

export interface CauseInfo {
  label: string
  icon: IconName
}

export const deathCauses = {
  player: { label: 'Người chơi', icon: 'skull' },
  ai: { label: 'AI', icon: 'paw' },
  fall: { label: 'Té ngã', icon: 'fall' },
  drown: { label: 'Chết đuối', icon: 'waves' },
  bleed: { label: 'Mất máu', icon: 'blood' },
  venom: { label: 'Trúng độc', icon: 'poison' },
  starve: { label: 'Chết đói', icon: 'meat' },
  dehydrate: { label: 'Chết khát', icon: 'drop' },
  suicide: { label: 'Tự sát', icon: 'heartCrack' },
  unstuck: { label: 'Chết do unstuck', icon: 'warning' },
  admin: { label: 'Admin xử lý', icon: 'gavel' },
  garage: { label: 'Cất kho', icon: 'garage' },
  unknown: { label: 'Môi trường', icon: 'leaf' },
} as const satisfies Record<string, CauseInfo>

export type DeathCause = keyof typeof deathCauses

export function causeInfo(cause: unknown): CauseInfo {
  return typeof cause === 'string' && Object.hasOwn(deathCauses, cause)
    ? deathCauses[cause as DeathCause]
    : deathCauses.unknown
}

export function killerLabel(actor: Actor): string {
  if (actor.kind === 'env') return 'Môi trường'
  if (actor.kind === 'player' && actor.name) return actor.name
  return `AI · ${actor.class || '?'}`
}

export function killerText(kill: Pick<KillRecord, 'killer' | 'cause'>): string {
  const killer = kill.killer
  return killer && killer.kind !== 'env' ? killerLabel(killer) : causeInfo(kill.cause).label
}

export function pad2(n: number): string {
  return String(n).padStart(2, '0')
}

export function clockText(t: number): string {
  const d = new Date(t)
  return `${pad2(d.getHours())}:${pad2(d.getMinutes())}`
}

function midnightOf(now: number): number {
  const d = new Date(now)
  d.setHours(0, 0, 0, 0)
  return d.getTime()
}

export function isToday(t: number, now: number): boolean {
  return t >= midnightOf(now)
}

export function relativeTime(t: number, now: number): string {
  const s = Math.max(0, now - t) / 1000
  if (s < 60) return 'vừa xong'
  if (s < 3600) return `${Math.floor(s / 60)} phút trước`
  const midnight = midnightOf(now)
  if (t >= midnight) return `${Math.floor(s / 3600)} giờ trước`
  if (t >= midnight - 86400000) return `Hôm qua ${clockText(t)}`
  const d = new Date(t)
  return `${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}`
}

/** A countdown text; the seconds round up, so the last second shows 0:01. */
export function formatDuration(ms: number): string {
  const s = Math.max(0, Math.ceil(ms / 1000))
  const h = Math.floor(s / 3600)
  const m = Math.floor((s % 3600) / 60)
  const sec = pad2(s % 60)
  return h > 0 ? `${h}:${pad2(m)}:${sec}` : `${m}:${sec}`
}

/** "bornFromEgg" reads "Born From Egg". */
export function humanize(text: string): string {
  return text
    .replace(/([a-z])([A-Z])/g, '$1 $2')
    .replace(/[_-]+/g, ' ')
    .trim()
    .replace(/(^|\s)([a-z])/g, (_, space: string, letter: string) => space + letter.toUpperCase())
}

/** A meter value: whole from 100 up, else at most one decimal (decimal comma). */
export function meterNumber(value: number): string {
  return formatNumber(value, Math.abs(value) >= 100 ? 0 : 1)
}

export function meterPercent(fraction: number): string {
  return `${formatNumber(fraction * 100, 1)}%`
}

// Marks that set a direction are not letters: a name that opens with one still has an initial.
const DIRECTION_MARKS = /[\u200E\u200F\u061C\u202A-\u202E\u2066-\u2069]/g

/** The first letter of a name, upper case; "?" for a name without one. */
export function initialOf(name: string): string {
  const first = [...name.replace(DIRECTION_MARKS, '').trim()][0]
  return first ? first.toUpperCase() : '?'
}
