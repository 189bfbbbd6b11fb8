// Another clan member's profile card, opened from the clan page.

import { useEffect, useState } from 'react'
import { webApi } from '../../ipc/webApi'
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../../ui/dialog'
import { Skeleton } from '../../ui/skeleton'
import { cardFields, growthText, type CardClan, type CardView } from '../../card/cardText'
import { ProfileCard } from '../../card/ProfileCard'

export interface CardOwner {
  steamId: string
  name: string
}

interface MemberCardReply {
  from?: { name?: string; class?: string | null; sex?: string | null; growth?: number | null; avatar?: string | null; clan?: CardClan | null; level?: number | null }
  card?: unknown
  error?: string
}

type Shown = { card: CardView } | { text: string } | null

export async function loadMemberCard(clanId: string, steamId: string): Promise<Shown> {
  try {
    const path = `/api/clans/${encodeURIComponent(clanId)}/card?steamId=${encodeURIComponent(steamId)}`
    const reply = await webApi<MemberCardReply>('GET', path)
    const from = reply.body?.from
    if (reply.status !== 200 || !from) return { text: reply.body?.error || 'Không xem được thẻ.' }
    const fields = cardFields(reply.body?.card)
    return {
      card: {
        name: from.name ?? '',
        species: from.class ?? null,
        sex: from.sex ?? null,
        growth: growthText(from.growth, null),
        birth: fields.birth,
        team: fields.team,
        motto: fields.motto,
        avatar: fields.avatar,
        photo: from.avatar ?? null,
        clan: from.clan ?? null,
        level: from.level ?? null,
      },
    }
  } catch {
    return { text: 'Lỗi kết nối.' }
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
            Thẻ hồ sơ · <bdi>{who?.name ?? ''}</bdi>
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
