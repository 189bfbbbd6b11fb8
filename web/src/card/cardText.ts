// The small texts and timings of the profile card, shared by the launcher's card page and the
// overlay's card notices.


export const CARD_SHARE_COOLDOWN_MS = 60000
export const CARD_NOTICE_MS = 6000
export const CARD_SHARE_NOTE_MS = 3500

export const CARD_FIELD_MAX = 30
export const CARD_MOTTO_MAX = 60

export type CardAvatarChoice = 'steam' | 'dino'

/** The free fields of a card, as the player fills them in. */
export interface CardFields {
  birth: string
  team: string
  motto: string
  avatar: CardAvatarChoice
}

export interface CardClan {
  name: string
  tag: string
  color: string
}

/** What the card face shows. */
export interface CardView {
  name: string
  species: string | null
  sex: string | null
  growth: string
  birth: string
  team: string
  motto: string
  avatar: CardAvatarChoice
  photo: string | null
  clan?: CardClan | null
  level?: number | null
}

export const emptyCard: CardFields = { birth: '', team: '', motto: '', avatar: 'steam' }

const text = (v: unknown): string => (typeof v === 'string' ? v : '')

/** The card fields of a reply's `card`; anything missing reads as empty, any avatar but "dino" as "steam". */
export function cardFields(card: unknown): CardFields {
  const c = typeof card === 'object' && card !== null ? (card as Record<string, unknown>) : {}
  return { birth: text(c.birth), team: text(c.team), motto: text(c.motto), avatar: c.avatar === 'dino' ? 'dino' : 'steam' }
}

export function agoText(at: number, now: number): string {
  const m = Math.max(0, Math.round((now - at) / 60000))
  if (m < 1) return 'vừa xong'
  if (m < 60) return `${m} phút trước`
  if (m < 1440) return `${Math.floor(m / 60)} giờ trước`
  return `${Math.floor(m / 1440)} ngày trước`
}

/** Only the two sexes the game knows get a name; anything else is unknown. */
export function sexLabel(sex: unknown): string {
  if (sex === 'M') return 'Đực'
  if (sex === 'F') return 'Cái'
  return '—'
}

export function primeLabel(elder: boolean, prime: boolean, count: number | null | undefined): string | null {
  if (elder) return 'Elder'
  if (prime) return 'Prime'
  if (count === null || count === undefined) return null
  return `Prime ${Math.min(5, count)}/5`
}

export function growthText(growth: number | null | undefined, label: string | null | undefined): string {
  const parts: string[] = []
  if (typeof growth === 'number' && Number.isFinite(growth)) parts.push(`${Math.round(growth * 100)}%`)
  if (label) parts.push(label)
  return parts.length ? parts.join(' · ') : '—'
}

export function distanceText(metres: number | null | undefined): string {
  return typeof metres === 'number' ? ` · cách bạn ${Math.round(metres)} m` : ''
}

const field = (body: unknown, key: string): unknown =>
  typeof body === 'object' && body !== null ? (body as Record<string, unknown>)[key] : undefined

export function cardShareResult(status: number, body: unknown): string {
  if (status === 200) {
    const sent = Number(field(body, 'sent') ?? 0)
    return sent ? `Đã gửi thẻ cho ${sent} người` : 'Không có ai trong 40 m'
  }
  if (status === 429) {
    const retryIn = field(body, 'retryIn')
    const wait = typeof retryIn === 'number' ? retryIn : 1
    return `Chờ ${Math.max(1, Math.ceil(wait))}s nữa để chia sẻ lại`
  }
  if (status === 400) return 'Cần vào game để chia sẻ'
  return 'Không chia sẻ được thẻ'
}

export type CardFriendState = 'sent' | 'friends' | 'expired' | 'error'

export function cardFriendState(status: number, body: unknown): CardFriendState {
  if (status === 404) return 'expired'
  if (status !== 200) return 'error'
  return field(body, 'state') === 'accepted' ? 'friends' : 'sent'
}

export const cardFriendLabels: Partial<Record<CardFriendState, string>> = {
  sent: 'Đã gửi lời mời',
  friends: 'Đã là bạn',
  expired: 'Thẻ đã hết hạn',
}

type ReceivedCard = { at: number; t?: unknown; expiresAt?: unknown; shareId?: unknown }

const num = (v: unknown): number => (typeof v === 'number' ? v : 0)

/** The card's lifetime as the service gave it, counted on the local clock from its arrival. */
export function cardRemainingMs(card: ReceivedCard, now: number): number {
  return card.at + cardLifetimeMs(card) - now
}

export function cardLifetimeMs(card: Pick<ReceivedCard, 't' | 'expiresAt'>): number {
  return num(card.expiresAt) - num(card.t)
}

/** The open card after `currentId` in store order; the first open one when it is not open. */
export function nextCardShareId(cards: readonly ReceivedCard[], now: number, currentId: unknown): string | null {
  const open = cards.filter((c) => cardRemainingMs(c, now) > 0)
  const index = open.findIndex((c) => c.shareId === currentId)
  const next = index < 0 ? open[0] : open[index + 1]
  return next && typeof next.shareId === 'string' ? next.shareId : null
}

// Type sizes of the card face, in face pixels.

export function nameFontPx(name: string): number {
  return Math.max(40, 76 - Math.max(0, [...name].length - 9) * 4)
}

export function mottoFontPx(motto: string, clanRow: boolean): number {
  const n = [...motto].length
  const size = n <= 22 ? 38 : n <= 34 ? 32 : n <= 48 ? 28 : 25
  return clanRow ? Math.min(32, size) : size
}

export function fieldFontPx(characters: number): number {
  return Math.max(13, Math.min(28, Math.floor(262 / (Math.max(characters, 1) * 0.6))))
}
