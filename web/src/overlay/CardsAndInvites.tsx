// Shared profile cards (the share and open hotkeys, the card notice and the
// large card) and friend requests answered from their toasts.

import { useEffect, useRef, useState } from 'react'
import { toast } from 'sonner'
import { cardFriendLabels, cardFriendState, cardLifetimeMs, cardRemainingMs, CARD_SHARE_COOLDOWN_MS, cardShareResult, nextCardShareId, type CardFriendState } from '../card/cardText'
import { KeyCap, ProfileCard } from '../card/ProfileCard'
import { events } from '../ipc/commands'
import { useEvent } from '../ipc/hooks'
import { webApi } from '../ipc/webApi'
import { clockText } from '../lib/format'
import { Icon } from '../lib/icons'
import type { CardMessage, FriendRequestMessage } from '../ipc/live.gen'
import type { Kept } from '../stores/live'
import { useNow } from '../stores/pause'
import { Button } from '../ui/button'
import { useWindowSize } from './chrome'
import { answeredInvites, CARD_CLOCK_MS, cardSize, cardToAnnounce, cardView, forgetGoneCards, invitePath, rememberAnswered, viaText } from './cards'
import { useEscapeClaim } from './escape'
import { layerProps } from './stacking'
import { dismissToast, raiseToast } from './toastHold'
import { NoticeCard, overlayToast } from './toasts'

export interface NotifySwitches {
  invites: boolean
  battle: boolean
  cards: boolean
  aizones: boolean
}

export interface CardsAndInvitesProps {
  cards: readonly Kept<CardMessage>[]
  invites: readonly Kept<FriendRequestMessage>[]
  menu: boolean
  inGame: boolean
  notify: NotifySwitches
  keys: { share: string; open: string; menu: string }
}

const note = (text: string) => overlayToast({ text, icon: 'flag', tone: 'teal', id: 'card-note', duration: 3500 })

type FriendState = CardFriendState | 'busy'

function useCardShare(inGame: boolean) {
  const until = useRef(0)
  return () => {
    const now = Date.now()
    if (!inGame) return note('Cần vào game để chia sẻ')
    if (now < until.current) return note(`Chờ ${Math.max(1, Math.ceil((until.current - now) / 1000))}s nữa để chia sẻ lại`)
    until.current = now + CARD_SHARE_COOLDOWN_MS
    webApi('POST', '/api/me/card/share')
      .then((reply) => {
        const body = reply.body as { retryIn?: unknown } | null
        if (reply.status === 200) until.current = Date.now() + CARD_SHARE_COOLDOWN_MS
        else if (reply.status === 429) until.current = Date.now() + (typeof body?.retryIn === 'number' ? body.retryIn : 60) * 1000
        else until.current = 0
        note(cardShareResult(reply.status, body))
      })
      .catch(() => {
        until.current = 0
        note('Không chia sẻ được thẻ')
      })
  }
}

function CardViewer({
  card,
  now,
  menu,
  menuKey,
  state,
  onClose,
  onFriend,
}: {
  card: Kept<CardMessage>
  now: number
  menu: boolean
  menuKey: string
  state: FriendState | undefined
  onClose: () => void
  onFriend: () => void
}) {
  const { width, height } = useWindowSize()
  const size = cardSize(width, height)
  const remaining = cardRemainingMs(card, now)
  const total = cardLifetimeMs(card)
  const fill = total > 0 ? Math.max(0, Math.min(100, (remaining / total) * 100)) : 0
  const distance = typeof card.distanceM === 'number' ? ` · cách bạn ${Math.round(card.distanceM)} m` : ''
  const answered = state && state !== 'busy' && state !== 'error' ? cardFriendLabels[state] : undefined
  return (
    <div
      role="dialog"
      aria-label="Thẻ hồ sơ được chia sẻ"
      className="pointer-events-auto absolute top-1/2 left-1/2 flex flex-col gap-2"
      style={{ width: size, transform: 'translate(-50%, -52%)', animation: 'o-card-in 200ms ease-out' }}
    >
      {/* Solid: opened over the menu, the panel text behind would read through. */}
      <span className="pill self-start border-line-2 bg-ink text-bone">
        Chia sẻ lúc {clockText(card.at)}
        {distance}
      </span>
      {/* One solid column from the card to its footer: over the menu, a panel's text would
          otherwise read through the gaps around the countdown strip. */}
      <div data-card-column="" className="flex flex-col gap-2 rounded-[14px] bg-ink">
        <ProfileCard card={cardView(card)} />
        <div className="h-0.5 w-full bg-white/15">
          <div className="h-full bg-amber" style={{ width: `${fill}%` }} />
        </div>
        <div className="flex items-center gap-3 rounded-[12px] bg-ink px-3 py-2 text-[13px]">
          <span className="tnum text-mute">
            Đóng sau {Math.ceil(remaining / 1000)} giây{menu && ' · Esc'}
          </span>
          {!menu && (
            <span className="flex items-center gap-1.5 text-faint">
              <KeyCap>{menuKey}</KeyCap> để bấm
            </span>
          )}
          <span className="flex-1" />
          <Button variant="outline" size="sm" onClick={onClose}>
            Đóng
          </Button>
          {answered ? (
            <span className="flex items-center gap-1.5 text-sage">
              {state !== 'expired' && <Icon name="check" size={14} />}
              {answered}
            </span>
          ) : (
            <Button size="sm" disabled={state === 'busy'} onClick={onFriend}>
              <Icon name="users" size={14} /> Kết bạn
            </Button>
          )}
        </div>
      </div>
    </div>
  )
}

export function CardsAndInvites({ cards, invites, menu, inGame, notify, keys }: CardsAndInvitesProps) {
  const [openId, setOpenId] = useState<string | null>(null)
  const opened = useRef(new Set<string>())
  const announced = useRef(new Set<string>())
  const [friend, setFriend] = useState<Record<string, FriendState>>({})
  // Requests answered here. The service may send one again, and the page may be loaded again
  // under the player: the answered stay answered for the whole run.
  const [answered, setAnswered] = useState<ReadonlySet<string>>(answeredInvites)
  // Only an open card counts down; a card that arrives re-renders by itself.
  const now = useNow(CARD_CLOCK_MS, openId !== null)
  const share = useCardShare(inGame)

  const open = openId ? cards.find((c) => c.shareId === openId) : undefined
  const alive = open !== undefined && cardRemainingMs(open, now) > 0
  const viewing = alive ? open : undefined

  const show = (id: string | null) => {
    if (id) {
      opened.current.add(id)
      dismissToast(`card-${id}`)
    }
    setOpenId(id)
  }

  // An expired or vanished card closes the viewer by itself.
  useEffect(() => {
    if (openId && !alive) setOpenId(null)
  }, [openId, alive])

  // While the menu is open and a card shows, the first Escape is the viewer's.
  useEscapeClaim(viewing !== undefined && menu)

  useEvent(events.hotkey, (action) => {
    if (action === 'cardShare') share()
    else if (action === 'cardOpen') {
      const next = nextCardShareId(cards, Date.now(), viewing ? openId : null)
      if (!next && !viewing) note('Chưa có thẻ nào được chia sẻ')
      show(next)
    } else if (action === 'escape') {
      show(null)
    }
  })

  // What this page remembers of cards and requests goes with them once the live state lets them go.
  useEffect(() => {
    forgetGoneCards(cards, opened.current, announced.current)
    const ids = new Set(cards.map((c) => String(c.shareId)))
    setFriend((f) => (Object.keys(f).every((id) => ids.has(id)) ? f : Object.fromEntries(Object.entries(f).filter(([id]) => ids.has(id)))))
  }, [cards])

  // The newest fresh card is announced once, while no card is open.
  useEffect(() => {
    if (notify.cards === false || viewing) return
    const card = cardToAnnounce(cards, now, opened.current, announced.current)
    if (!card) return
    const id = String(card.shareId)
    announced.current.add(id)
    const from = card.from
    const when = typeof card.distanceM === 'number' ? `cách bạn ${Math.round(card.distanceM)} m` : 'vừa xong'
    raiseToast(`card-${id}`, () =>
      toast.custom(
        () => (
          <NoticeCard tone="teal" icon="flag" label="Thẻ hồ sơ" when={when} title={<><bdi>{from.name ?? '?'}</bdi> chia sẻ thẻ</>} text={from.class}>
            <KeyCap>{keys.open}</KeyCap> để xem thẻ
          </NoticeCard>
        ),
        { id: `card-${id}`, duration: Math.max(1000, 6000 - (now - card.at)) },
      ),
    )
  }, [cards, now, viewing, notify.cards, keys.open])

  const askFriend = (card: Kept<CardMessage>) => {
    const id = String(card.shareId)
    setFriend((s) => ({ ...s, [id]: 'busy' }))
    webApi('POST', '/api/me/card/friend', { shareId: card.shareId })
      .then((reply) => cardFriendState(reply.status, reply.body))
      .catch((): CardFriendState => 'error')
      .then((state) => {
        if (state === 'error') toast.error('Không gửi được lời mời')
        setFriend((s) => {
          const next = { ...s }
          if (state === 'error') delete next[id]
          else next[id] = state
          return next
        })
      })
  }

  const pending = invites.filter((i) => !answered.has(String(i.id)))
  const pendingKey = pending.map((i) => String(i.id)).join('\n')
  const showInvites = notify.invites !== false

  const answer = (invite: Kept<FriendRequestMessage>, action: 'accept' | 'decline') => {
    const id = String(invite.id)
    webApi('POST', invitePath(invite.id, action))
      .then((reply) => {
        if (reply.status !== 200) return toast.error('Không xử lý được lời mời')
        dismissToast(`inv-${id}`)
        setAnswered((s) => rememberAnswered(s, id))
      })
      .catch(() => toast.error('Không xử lý được lời mời'))
  }

  // The toasts follow the pending list and the menu, so the hint tells whether they can be clicked.
  useEffect(() => {
    if (!showInvites) {
      for (const i of pending) dismissToast(`inv-${String(i.id)}`)
      return
    }
    for (const invite of pending) {
      const id = String(invite.id)
      const from = invite.from
      raiseToast(`inv-${id}`, () =>
        toast.custom(
          () => (
            <NoticeCard tone="amber" icon="users" label="Lời mời kết bạn" title={<><bdi>{from.name ?? '?'}</bdi> muốn kết bạn</>} text={viaText(invite.via)}>
              <div className="flex w-full flex-col gap-1.5">
                <div className="flex gap-2">
                  <Button size="sm" className="flex-1" onClick={() => answer(invite, 'accept')}>
                    <Icon name="check" size={14} /> Chấp nhận
                  </Button>
                  <Button size="sm" variant="outline" className="flex-1" onClick={() => answer(invite, 'decline')}>
                    Từ chối
                  </Button>
                </div>
                {menu ? (
                  <div className="flex items-center gap-1.5">
                    <Icon name="check" size={12} /> Menu đang mở, bấm được
                    <span className="ml-auto flex items-center gap-1.5">
                      <KeyCap>{keys.menu}</KeyCap> đóng
                    </span>
                  </div>
                ) : (
                  <div className="flex items-center gap-1.5">
                    <KeyCap>{keys.menu}</KeyCap> để bấm
                  </div>
                )}
              </div>
            </NoticeCard>
          ),
          { id: `inv-${id}`, duration: Infinity },
        ),
      )
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pendingKey, menu, showInvites, keys.menu])

  if (!viewing) return null
  return (
    <div {...layerProps('card')} className="pointer-events-none absolute inset-0">
      <CardViewer
        card={viewing}
        now={now}
        menu={menu}
        menuKey={keys.menu}
        state={friend[String(viewing.shareId)]}
        onClose={() => show(null)}
        onFriend={() => askFriend(viewing)}
      />
    </div>
  )
}
