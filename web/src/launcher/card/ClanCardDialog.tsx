// Another clan member's profile card, opened from the clan page.

import { useEffect, useState } from 'react'
import { AnswerShapeError, webAnswer } from '../../ipc/webApi'
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../../ui/dialog'
import { Skeleton } from '../../ui/skeleton'
import { cardFields, growthText, type CardView } from '../../card/cardText'
import { ProfileCard } from '../../card/ProfileCard'
import { Isolate } from '../../ui/isolate'

export interface CardOwner {
  steamId: string
  name: string
}

const CARD_UNSEEN = 'Không xem được thẻ.'

type Shown = { card: CardView } | { text: string } | null

export async function loadMemberCard(clanId: string, steamId: string): Promise<Shown> {
  try {
    const path = `/api/clans/${encodeURIComponent(clanId)}/card?steamId=${encodeURIComponent(steamId)}`
    const answer = await webAnswer('GET /api/clans/{id}/card', CARD_UNSEEN, path)
    if (!answer.ok) return { text: answer.error || CARD_UNSEEN }
    const { from } = answer.body
    const fields = cardFields(answer.body.card)
    return {
      card: {
        name: from.name,
        species: from.class,
        sex: from.sex,
        growth: growthText(from.growth, null),
        birth: fields.birth,
        team: fields.team,
        motto: fields.motto,
        avatar: fields.avatar,
        photo: from.avatar,
        clan: from.clan,
        level: from.level,
      },
    }
  } catch (err) {
    return { text: err instanceof AnswerShapeError ? err.message : 'Lỗi kết nối.' }
  }
}

export function ClanCardDialog({ clanId, who, onClose }: { clanId: string; who: CardOwner | null; onClose: () => void }) {
  const [shown, setShown] = useState<Shown>(null)
  const steamId = who?.steamId
  useEffect(() => {
    setShown(null)
    if (!steamId) return
    // A reply for a person no longer shown is dropped.
    let current = true
    loadMemberCard(clanId, steamId).then((s) => {
      if (current) setShown(s)
    })
    return () => {
      current = false
    }
  }, [clanId, steamId])

  return (
    <Dialog open={who !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-[min(680px,calc(100%-2rem))]">
        <DialogHeader>
          <DialogTitle>
            Thẻ hồ sơ · <Isolate>{who?.name ?? ''}</Isolate>
          </DialogTitle>
          <DialogDescription>Loài và trưởng thành chỉ hiện khi người này đang online và không ẩn khủng long.</DialogDescription>
        </DialogHeader>
        {shown === null ? (
          <Skeleton className="aspect-[8/5] w-full rounded-[14px]" />
        ) : 'card' in shown ? (
          <ProfileCard card={shown.card} />
        ) : (
          <p className="m-0 text-sm text-mute">{shown.text}</p>
        )}
      </DialogContent>
    </Dialog>
  )
}
