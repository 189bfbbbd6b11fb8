// The home page's kill numbers: the last day's kills, the half-day comparison and the chart's
// buckets. Everything is computed against one `now`.

import { clockText } from '../../lib/format'
import type { KillRecord } from '../../ipc/types'

export const DAY_MS = 24 * 3600000
const HALF_DAY_MS = 12 * 3600000

export type Range = '6' | '12' | '24'

type Kill = Pick<KillRecord, 'id' | 't'>

/** The loaded and the live kills of the last 24 hours, one per id (the live one wins), newest first. */
export function dayKills<K extends Kill>(loaded: readonly K[], live: readonly K[], now: number): K[] {
  const byId = new Map<string, K>()
  for (const k of loaded) byId.set(k.id, k)
  for (const k of live) byId.set(k.id, k)
  return [...byId.values()].filter((k) => now - k.t < DAY_MS).sort((a, b) => b.t - a.t)
}

export interface KillChange {
  last12: number
  /** Whole percent against the 12 hours before; null without kills to compare with. */
  change: number | null
}

export function killChange(kills: readonly Kill[], now: number): KillChange {
  const last12 = kills.filter((k) => now - k.t < HALF_DAY_MS).length
  const prev12 = kills.length - last12
  return { last12, change: prev12 > 0 ? Math.round(((last12 - prev12) / prev12) * 100) : null }
}

export interface KillBucket {
  label: string
  tip: string
  kills: number
}

export function killBuckets(kills: readonly Kill[], range: Range, now: number): KillBucket[] {
  const hours = Number(range)
  const len = hours === 6 ? 1800000 : 3600000
  const count = (hours * 3600000) / len
  const first = Math.floor(now / len) * len - (count - 1) * len
  const buckets = Array.from({ length: count }, (_, i) => {
    const start = first + i * len
    return { label: clockText(start), tip: `${clockText(start)} – ${clockText(start + len)}`, kills: 0 }
  })
  for (const k of kills) {
    const i = Math.floor((k.t - first) / len)
    if (i >= 0 && i < count) buckets[i].kills += 1
  }
  return buckets
}

export function killAgeText(t: number, now: number): string {
  const m = Math.max(0, Math.round((now - t) / 60000))
  if (m < 1) return 'vừa xong'
  if (m < 60) return `${m} phút trước`
  return `${Math.floor(m / 60)} giờ trước`
}
