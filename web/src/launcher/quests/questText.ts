// The quest records as the page reads them, their order and the reset countdown text.

export type { Quest, QuestsReply as QuestList } from '../../ipc/api.gen'
import type { Quest } from '../../ipc/api.gen'

/** Experience of a quest; without its own, a tenth of the coins. */
export function questExp(q: Pick<Quest, 'exp' | 'reward'>): number {
  return typeof q.exp === 'number' ? q.exp : Math.round((Number(q.reward) || 0) / 10)
}

const rank = (q: Quest) => (q.claimed ? 2 : q.done ? 0 : 1)

/** Claimable first, then in progress, then claimed; the reply's order within each. */
export function questOrder(quests: Quest[]): Quest[] {
  return quests
    .map((q, i) => [q, i] as const)
    .sort(([a, i], [b, j]) => rank(a) - rank(b) || i - j)
    .map(([q]) => q)
}

export function resetText(resetAt: number, now: number): string {
  const m = Math.ceil((resetAt - now) / 60000)
  if (m <= 0) return 'sắp xong'
  const d = Math.floor(m / 1440)
  const h = Math.floor((m % 1440) / 60)
  const n = m % 60
  if (d > 0) return h ? `${d} ngày ${h} giờ` : `${d} ngày`
  if (h > 0) return n ? `${h} giờ ${n} phút` : `${h} giờ`
  return `${n} phút`
}
