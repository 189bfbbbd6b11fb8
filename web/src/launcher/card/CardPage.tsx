// The profile card page: the free fields of the card, with a live preview.

import { useEffect, useMemo, useState, type ReactNode } from 'react'
import { toast } from 'sonner'
import { primeCount } from '../../dino/prime'
import { useData } from '../../ipc/hooks'
import { useAuth } from '../../stores/auth'
import { useSettings } from '../../stores/settings'
import { Icon } from '../../lib/icons'
import type { OwnCardReply } from '../../ipc/api.gen'
import { webAnswer, webApi } from '../../ipc/webApi'
import type { LiveState } from '../../stores/live'
import { useLiveSelect } from '../../stores/liveStore'
import { LoadError } from '../../ui/bits'
import { Button } from '../../ui/button'
import { cn } from '../../ui/cn'
import { Input } from '../../ui/input'
import { Segmented } from '../../ui/segmented'
import { Skeleton } from '../../ui/skeleton'
import {
  CARD_FIELD_MAX,
  CARD_MOTTO_MAX,
  cardFields,
  emptyCard,
  growthText,
  primeLabel,
  sexLabel,
  type CardAvatarChoice,
  type CardClan,
  type CardFields,
  type CardView,
} from '../../card/cardText'
import { CardAvatar, KeyCap, ProfileCard } from '../../card/ProfileCard'
import { sameContent } from '../../lib/same'

const CARD_UNLOADED = 'Không tải được thẻ hồ sơ'

async function loadCard(): Promise<OwnCardReply> {
  const answer = await webAnswer('GET /api/me/card', CARD_UNLOADED)
  if (!answer.ok) throw CARD_UNLOADED
  return answer.body
}

interface CardExtra {
  clan: CardClan | null
  level: number | null
}

async function loadExtra(): Promise<CardExtra> {
  const [clan, level] = await Promise.all([
    webAnswer('GET /api/me/clan (card)', CARD_UNLOADED).catch(() => null),
    webAnswer('GET /api/me/level', CARD_UNLOADED).catch(() => null),
  ])
  return {
    clan: clan?.ok && clan.body.clan ? clan.body.clan : null,
    level: level?.ok ? (level.body.level ?? null) : null,
  }
}

type Dino = { class?: unknown; sex?: unknown; growth?: unknown; elder?: unknown; prime?: unknown; primeObjectives?: unknown }

function Section({ title, aside, children, className }: { title: string; aside?: ReactNode; children: ReactNode; className?: string }) {
  return (
    <section aria-label={title} className={cn('flex flex-col gap-3 rounded-[14px] border border-line bg-panel p-5', className)}>
      <header className="flex items-center gap-2">
        <h3 className="m-0 font-display text-base font-bold">{title}</h3>
        {aside && <span className="ml-auto flex items-center gap-1.5 text-xs text-mute">{aside}</span>}
      </header>
      {children}
    </section>
  )
}

function ReadOnly({ label, value }: { label: string; value: string }) {
  return (
    <label className="flex flex-col gap-1.5 text-xs text-mute">
      {label}
      <span className="relative">
        <Input readOnly value={value} placeholder="—" className="pr-9 text-mute" />
        <Icon name="lock" size={14} className="absolute top-1/2 right-3 -translate-y-1/2 text-faint" />
      </span>
    </label>
  )
}

function TextField({
  label,
  value,
  max,
  placeholder,
  counter,
  onChange,
  className,
}: {
  label: string
  value: string
  max: number
  placeholder: string
  counter?: boolean
  onChange: (value: string) => void
  className?: string
}) {
  return (
    <label className={cn('flex flex-col gap-1.5 text-xs text-mute', className)}>
      <span className="flex">
        {label}
        {counter && <span className="tnum ml-auto">{`${[...value].length}/${max}`}</span>}
      </span>
      <Input value={value} maxLength={max} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
    </label>
  )
}

/** A card picture at 40 px, as the choice would show it. */
function AvatarChoice({ card, chosen }: { card: CardView; chosen: boolean }) {
  return (
    <span
      data-chosen={chosen ? '' : undefined}
      className={cn('relative block size-10 shrink-0 overflow-hidden rounded-full', chosen && 'ring-2 ring-amber')}
    >
      <span className="absolute top-0 left-0 origin-top-left" style={{ transform: `scale(${40 / 154})` }}>
        <CardAvatar card={card} />
      </span>
    </span>
  )
}

const avatarOptions: { value: CardAvatarChoice; label: string }[] = [
  { value: 'dino', label: 'Đầu khủng long' },
  { value: 'steam', label: 'Ảnh Steam' },
]

// What the card shows of the player in game: their name and dino, never where they stand.
const shownOfMe = ({ me }: LiveState) => (me && me.online !== false ? { name: me.name, dino: me.dino } : null)

export function CardPage() {
  const card = useData(loadCard)
  const extra = useData(loadExtra)
  const me = useLiveSelect(shownOfMe)
  const auth = useAuth()
  const [settings] = useSettings()
  const [saved, setSaved] = useState<CardFields | null>(null)
  const [edited, setEdited] = useState<CardFields>(emptyCard)
  const [saving, setSaving] = useState(false)

  // Only the first arrival fills the form; later reloads leave the player's edits alone.
  useEffect(() => {
    if (card.data === null || saved !== null) return
    const fields = cardFields(card.data.card)
    setSaved(fields)
    setEdited(fields)
  }, [card.data, saved])

  const dino: Dino | null = me?.dino ?? null
  const growth = dino
    ? growthText(
        typeof dino.growth === 'number' ? dino.growth : null,
        primeLabel(
          dino.elder === true,
          dino.prime === true,
          typeof dino.primeObjectives === 'object' && dino.primeObjectives !== null
            ? primeCount(dino.primeObjectives as Record<string, unknown>)
            : 0,
        ),
      )
    : growthText(null, null)
  const species = dino && typeof dino.class === 'string' ? dino.class : null
  const sex = dino && typeof dino.sex === 'string' ? dino.sex : null
  const name = (typeof me?.name === 'string' && me.name) || auth?.user?.name || ''

  const preview: CardView = useMemo(
    () => ({
      name,
      species,
      sex,
      growth,
      birth: edited.birth.trim(),
      team: edited.team.trim(),
      motto: edited.motto.trim(),
      avatar: edited.avatar,
      photo: auth?.user?.avatar ?? null,
      clan: extra.data?.clan ?? null,
      level: extra.data?.level ?? null,
    }),
    [name, species, sex, growth, edited, auth, extra.data],
  )

  const dirty = saved !== null && !sameContent(saved, edited)
  const set = (patch: Partial<CardFields>) => setEdited((e) => ({ ...e, ...patch }))

  const save = async () => {
    const sent = edited
    setSaving(true)
    try {
      const reply = await webApi<{ error?: string }>('PUT', '/api/me/card', sent)
      if (reply.status === 200) {
        setSaved(sent)
        toast.success('Đã lưu thẻ')
      } else {
        toast.error(reply.body?.error || 'Không lưu được thẻ')
      }
    } catch (err) {
      toast.error(typeof err === 'string' ? err : 'Không lưu được thẻ')
    } finally {
      setSaving(false)
    }
  }

  const hotkeys = settings?.hotkeys
  const loadFailed = card.error !== null && card.data === null

  return (
    <div className="@container">
      <div className="grid gap-5 @min-[860px]:grid-cols-[1.35fr_1fr]">
        <div className="flex min-w-0 flex-col gap-5">
          <section aria-label="Xem trước" className="flex flex-col gap-3">
            <div className="w-full max-w-[620px]">
              <ProfileCard card={preview} />
            </div>
            <p className="m-0 text-sm text-mute">Xem trước, thẻ người khác nhận được sẽ như vậy</p>
          </section>
          <Section title="Phím tắt trong game">
            <div className="flex items-center gap-3 text-sm">
              <KeyCap>{hotkeys?.cardShare || 'F6'}</KeyCap>
              Cho người chơi trong 40 m xem thẻ trong 30 giây
            </div>
            <div className="flex items-center gap-3 text-sm">
              <KeyCap>{hotkeys?.cardOpen || 'F7'}</KeyCap>
              Mở thẻ vừa được chia sẻ cho bạn
            </div>
          </Section>
        </div>
        <div className="flex min-w-0 flex-col gap-5">
          <Section
            title="Từ game"
            aside={
              <>
                <Icon name="refresh" size={13} />
                Theo khủng long đang chơi
              </>
            }
          >
            <div className="grid grid-cols-2 gap-3">
              <ReadOnly label="Tên" value={typeof me?.name === 'string' ? me.name : ''} />
              <ReadOnly label="Loài" value={species ?? ''} />
              <ReadOnly label="Giới tính" value={dino ? sexLabel(sex) : ''} />
              <ReadOnly label="Trưởng thành" value={dino ? growth : ''} />
            </div>
            {!me && <p className="m-0 text-xs text-mute">Vào game để lấy tên, loài, giới tính và độ trưởng thành.</p>}
          </Section>
          {loadFailed ? (
            <LoadError error={card.error ?? ''} onRetry={card.retry} />
          ) : saved === null ? (
            <>
              <Skeleton className="h-48 rounded-[14px]" />
              <Skeleton className="h-32 rounded-[14px]" />
            </>
          ) : (
            <>
              <Section title="Của bạn">
                <div className="grid grid-cols-2 gap-3">
                  <TextField label="Ngày sinh" value={edited.birth} max={CARD_FIELD_MAX} placeholder="Mùa mưa, 14/10" onChange={(birth) => set({ birth })} />
                  <TextField label="Team" value={edited.team} max={CARD_FIELD_MAX} placeholder="Tên team của bạn" onChange={(team) => set({ team })} />
                  <TextField
                    label="Tuyên ngôn"
                    value={edited.motto}
                    max={CARD_MOTTO_MAX}
                    counter
                    placeholder="Một câu về bạn"
                    onChange={(motto) => set({ motto })}
                    className="col-span-2"
                  />
                </div>
              </Section>
              <Section title="Ảnh đại diện">
                <div className="flex items-center gap-3">
                  <Segmented label="Ảnh đại diện" value={edited.avatar} options={avatarOptions} onValueChange={(avatar) => set({ avatar })} className="flex-1" />
                  {avatarOptions.map((o) => (
                    <AvatarChoice key={o.value} card={{ ...preview, avatar: o.value }} chosen={edited.avatar === o.value} />
                  ))}
                </div>
              </Section>
              <div className="flex justify-end gap-2">
                <Button variant="ghost" disabled={!dirty || saving} onClick={() => saved && setEdited(saved)}>
                  Huỷ
                </Button>
                <Button variant="amber" disabled={!dirty || saving} aria-busy={saving || undefined} onClick={save}>
                  <Icon name="check" size={16} />
                  Lưu thẻ
                </Button>
              </div>
            </>
          )}
        </div>
      </div>
    </div>
  )
}
