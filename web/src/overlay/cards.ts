// Rules of shared profile cards and friend requests over the game.

import { cardFields, cardRemainingMs, growthText, type CardClan, type CardView } from '../card/cardText'
import type { CardMessage } from '../ipc/live.gen'
import type { Kept } from '../stores/live'
import { forgetAllBut } from '../lib/forget'

type Card = Kept<CardMessage>

export const CARD_CLOCK_MS = 250

export function cardSize(width: number, height: number): number {
  return Math.round(Math.max(360, Math.min(0.9 * width, 0.593 * height)))
}

const rec = (v: unknown): Record<string, unknown> => (typeof v === 'object' && v !== null ? (v as Record<string, unknown>) : {})
const textOr = (v: unknown, fallback: string | null): string | null => (typeof v === 'string' ? v : fallback)

export function cardView(card: Card): CardView {
  const from = rec(card.from)
  const fields = cardFields(card.card)
  const clan = rec(from.clan)
  return {
    name: textOr(from.name, '') as string,
    species: textOr(from.class, null),
    sex: textOr(from.sex, null),
    growth: growthText(typeof from.growth === 'number' ? from.growth : null, from.prime === true ? 'Prime' : null),
    ...fields,
    photo: textOr(from.avatar, null),
    clan: typeof clan.name === 'string' ? ({ name: clan.name, tag: String(clan.tag ?? ''), color: String(clan.color ?? '') } as CardClan) : null,
    level: typeof from.level === 'number' ? from.level : null,
  }
}

/**
 * The card to announce: the newest one that came less than 6 s ago, is still
 * alive and was never opened, unless it was announced already.
 */
export function cardToAnnounce(cards: readonly Card[], now: number, opened: ReadonlySet<string>, announced: ReadonlySet<string>): Card | null {
  const newest = cards.find((c) => now - c.at < 6000 && cardRemainingMs(c, now) > 0 && !opened.has(String(c.shareId)))
  return newest && !announced.has(String(newest.shareId)) ? newest : null
}

/** Forgets, in each memory of card ids (opened, announced), the cards the live state no longer holds. */
export function forgetGoneCards(cards: readonly Card[], ...memories: Set<string>[]): void {
  const ids = cards.map((c) => String(c.shareId))
  for (const memory of memories) forgetAllBut(memory, ids)
}

// The answered requests are kept for the page's browsing session: a page the host loads again
// (a new web process) keeps it, the next start of the program begins afresh.
const ANSWERED_KEY = 'orvane.overlay.answered'

/** The requests answered earlier in this run; none when nothing readable is kept. */
export function answeredInvites(): ReadonlySet<string> {
  try {
    const kept: unknown = JSON.parse(sessionStorage.getItem(ANSWERED_KEY) ?? '[]')
    return new Set(Array.isArray(kept) ? kept.filter((id): id is string => typeof id === 'string') : [])
  } catch {
    return new Set()
  }
}

/** The answered set with one more, kept for the rest of the run (a failed write only forgets sooner). */
export function rememberAnswered(answered: ReadonlySet<string>, id: string): ReadonlySet<string> {
  if (answered.has(id)) return answered
  const next = new Set([...answered, id])
  try {
    sessionStorage.setItem(ANSWERED_KEY, JSON.stringify([...next]))
  } catch {
    // Storage full or refused: the page still remembers until it is loaded again.
  }
  return next
}

/** A request's id as it goes into a path: whatever the feed sent, it stays one path segment. */
export function invitePath(id: unknown, action: 'accept' | 'decline'): string {
  return `/api/friends/${encodeURIComponent(String(id))}/${action}`
}

export function viaText(via: unknown): string {
  return via === 'code' ? 'Từ mã kết bạn' : 'Từ thẻ hồ sơ'
}
