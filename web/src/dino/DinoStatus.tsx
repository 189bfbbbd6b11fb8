// The dino the player is playing right now, from the live feed: its model in its own skin, its
// growth, vitals, injuries and mutations, and the Prime checklist.

import { lazy, Suspense, useEffect, useState } from 'react'
import type { LiveStatus } from '../ipc/types'
import { humanize, meterNumber, meterPercent } from '../lib/format'
import { Icon, type IconName } from '../lib/icons'
import { isBoneBroken, type LiveState } from '../stores/live'
import { useLiveSelect, useLiveStatus } from '../stores/liveStore'
import { Badge, EmptyState, LiveStatusPill } from '../ui/bits'
import { cn } from '../ui/cn'
import { meterFraction } from '../ui/meter'
import { Skeleton } from '../ui/skeleton'
import { findSpecies, loadDinoCatalog, type DinoCatalog } from './assets'
import { paletteKeys, speciesPalettes, defaultPalette, type SkinPalette } from './palettes'
import { primeChecklist, primeCount, primeStage, PRIME_NEEDED, type PrimeObjectives } from './prime'

export const DinoViewer = lazy(() => import('./DinoViewer'))

export interface LiveDino {
  class?: string
  sex?: string
  growth?: number
  elder?: boolean
  prime?: boolean
  mutations?: string[] | null
  skin?: Partial<SkinPalette> | null
  primeObjectives?: PrimeObjectives | null
}

/** The dino's own skin over its species' default palette; none without a skin. */
export function skinPalette(dino: LiveDino): SkinPalette | undefined {
  if (!dino.skin) return undefined
  const wanted = (dino.class ?? '').toLowerCase()
  const species = Object.keys(speciesPalettes).find((k) => k.toLowerCase() === wanted)
  const base = species ? speciesPalettes[species] : defaultPalette
  const out = { ...base }
  for (const key of paletteKeys) {
    const colour = dino.skin[key]
    if (typeof colour === 'string') out[key] = colour
  }
  return out
}

type Pair = [number, number]
const isPair = (v: unknown): v is Pair => Array.isArray(v) && v.length === 2 && v.every((n) => typeof n === 'number')

const VITALS: { key: string; label: string; icon: IconName; colour: string }[] = [
  { key: 'health', label: 'Máu', icon: 'heart', colour: 'var(--vit-health)' },
  { key: 'stamina', label: 'Thể lực', icon: 'bolt', colour: 'var(--vit-stamina)' },
  { key: 'hunger', label: 'Đói', icon: 'meat', colour: 'var(--vit-hunger)' },
  { key: 'thirst', label: 'Khát', icon: 'drop', colour: 'var(--vit-thirst)' },
  { key: 'bone', label: 'Xương', icon: 'bone', colour: 'var(--vit-bone)' },
]

const PRIME_TICK = 0.75

function Vital({ label, icon, colour, value, bone, broken }: { label: string; icon: IconName; colour: string; value: Pair; bone: boolean; broken: boolean }) {
  const fraction = meterFraction(value)
  const fill = broken ? 'var(--vit-broken)' : colour
  return (
    <div role="group" aria-label={label} className="flex min-w-0 flex-col gap-1.5 rounded-lg bg-panel-2 px-1.5 py-2">
      <div className="flex items-center gap-0.5 text-[11px]">
        <Icon name={icon} size={12} className="shrink-0" style={{ color: colour }} />
        <span className="truncate text-mute">{label}</span>
      </div>
      <div className="tnum text-base font-semibold" style={broken ? { color: 'var(--vit-broken-text)' } : undefined}>
        {bone ? meterPercent(fraction) : meterNumber(value[0])}
      </div>
      <div className="h-1 overflow-hidden rounded-full bg-line">
        <div className="h-full rounded-full" style={{ width: `${fraction * 100}%`, background: fill }} />
      </div>
    </div>
  )
}

function GrowthMeter({ growth }: { growth: number }) {
  const percent = Math.round(growth * 100)
  return (
    <div className="flex flex-col gap-1">
      <div
        role="meter"
        aria-label="Trưởng thành"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
        className="relative h-2 rounded-full bg-line"
      >
        <div className="h-full rounded-full bg-amber/80" style={{ width: `${Math.min(1, Math.max(0, growth)) * 100}%` }} />
        <div className="absolute -top-0.5 h-3 w-0.5 rounded bg-amber" style={{ left: `${PRIME_TICK * 100}%` }} />
      </div>
      <div className="relative h-4 text-[11px] text-faint">
        <span className="absolute left-0">0%</span>
        <span className="absolute -translate-x-1/2 text-amber" style={{ left: `${PRIME_TICK * 100}%` }}>
          Mốc Prime 75%
        </span>
        <span className="absolute right-0">Elder</span>
      </div>
      {growth < PRIME_TICK && (
        <p className="m-0 text-xs text-mute">{`Còn ${Math.round((PRIME_TICK - growth) * 100)}% nữa tới mốc Prime.`}</p>
      )}
    </div>
  )
}

function PrimeSection({ objectives }: { objectives: PrimeObjectives | null | undefined }) {
  const done = objectives ? primeCount(objectives) : 0
  const shown = Math.min(done, PRIME_NEEDED)
  const items = primeChecklist(objectives)
  const finished = items.filter((i) => i.state === true)
  const left = items.filter((i) => i.state !== true)
  return (
    <section aria-label="Nhiệm vụ Prime" className="flex flex-col gap-3 rounded-[14px] border border-line bg-panel p-4">
      <div className="flex items-center gap-3">
        <h3 className="m-0 font-display text-base font-semibold">Nhiệm vụ Prime</h3>
        <div className="ml-auto flex items-center gap-1" aria-hidden="true">
          {Array.from({ length: PRIME_NEEDED }, (_, i) => (
            <span key={i} className={cn('h-1.5 w-4 rounded-full', i < shown ? 'bg-amber' : 'bg-line')} />
          ))}
        </div>
        <span className="tnum text-sm font-semibold" aria-label={`Đã xong ${shown} trên 5`}>
          {`${shown}/5`}
        </span>
      </div>
      <p className="m-0 text-xs text-mute">Đủ 5 mục bất kỳ trước 75% trưởng thành là Prime.</p>
      <ul className="m-0 flex list-none flex-col gap-2 p-0">
        {finished.map((item) => (
          <li key={item.label} className="flex items-start gap-2 text-sm">
            <Icon name="check" size={15} className="mt-0.5 shrink-0 text-sage" />
            <div className="min-w-0 flex-1">
              <div>{item.label}</div>
              {item.zones && item.zones.length > 0 && <div className="text-xs text-faint">{item.zones.join(', ')}</div>}
            </div>
            {item.progress && <span className="tnum text-xs text-mute">{item.progress}</span>}
          </li>
        ))}
      </ul>
      {left.length > 0 && (
        <>
          <h4 className="m-0 text-xs font-semibold tracking-wide text-faint uppercase">Chưa xong</h4>
          <ul className="m-0 flex list-none flex-col gap-2 p-0">
            {left.map((item) => (
              <li key={item.label} className="flex items-start gap-2 text-sm text-mute">
                <span className="mt-2 size-1.5 shrink-0 rounded-full bg-faint" />
                <div className="min-w-0 flex-1">
                  <div>{item.label}</div>
                  {item.zones && item.zones.length > 0 && <div className="text-xs text-faint">{item.zones.join(', ')}</div>}
                </div>
                {item.state === undefined ? (
                  <span className="text-xs italic text-faint">chưa rõ</span>
                ) : (
                  <span className="tnum text-xs">{item.progress ?? 'Chưa'}</span>
                )}
              </li>
            ))}
          </ul>
        </>
      )}
    </section>
  )
}

const viewerSize = 'h-48 w-full @min-[680px]:h-56'

function Loading({ show3d }: { show3d: boolean }) {
  return (
    <div aria-busy="true" className="@container">
      <div className="grid gap-5 @min-[680px]:grid-cols-[1.15fr_1fr]">
        <div className="flex flex-col gap-4">
          {show3d && <Skeleton className={viewerSize} />}
          <Skeleton className="h-6 w-48" />
          <div className="grid grid-cols-3 gap-1.5 @min-[400px]:grid-cols-5">
            {Array.from({ length: 5 }, (_, i) => (
              <Skeleton key={i} className="h-16" />
            ))}
          </div>
        </div>
        <div className="flex flex-col gap-2">
          {Array.from({ length: 8 }, (_, i) => (
            <Skeleton key={i} className="h-5" />
          ))}
        </div>
      </div>
    </div>
  )
}

function NoPlayer({ status, show3d }: { status: LiveStatus; show3d: boolean }) {
  if (status === 'connecting' || status === 'reconnecting') return <Loading show3d={show3d} />
  if (status === 'open') {
    return (
      <EmptyState
        icon="paw"
        title="Bạn chưa vào game"
        hint="Chọn khủng long và vào Orvane, thông tin và nhiệm vụ Prime sẽ hiện ngay tại đây."
      />
    )
  }
  return status === 'unauthorized' ? (
    <EmptyState icon="warning" title="Hết phiên đăng nhập" hint="Đăng nhập lại để xem khủng long của bạn." />
  ) : (
    <EmptyState icon="warning" title="Chưa kết nối máy chủ" hint="Launcher đang thử kết nối lại." />
  )
}

export interface DinoStatusProps {
  pill?: boolean
  show3d?: boolean
}

// What the page shows of the player; their position is not part of it.
const shownOfMe = ({ me }: LiveState) => (me ? { dino: me.dino, vitals: me.vitals, injury: me.injury } : null)

export function DinoStatus({ pill = true, show3d = true }: DinoStatusProps) {
  const me = useLiveSelect(shownOfMe)
  const status = useLiveStatus()
  const [catalog, setCatalog] = useState<DinoCatalog | null>(null)
  useEffect(() => {
    if (!show3d) return
    let current = true
    // A failure is the viewer's to show.
    loadDinoCatalog().then(
      (c) => {
        if (current) setCatalog(c)
      },
      () => {},
    )
    return () => {
      current = false
    }
  }, [show3d])

  if (!me) return <NoPlayer status={status} show3d={show3d} />
  const dino: LiveDino = me.dino
  const vitals: Record<string, unknown> = me.vitals
  const species = dino.class ?? ''
  const growth = typeof dino.growth === 'number' ? dino.growth : 0
  const done = dino.primeObjectives ? primeCount(dino.primeObjectives) : 0
  const broken = isBoneBroken(vitals, me.injury?.fractured)
  const bleeding = typeof me.injury?.bleeding === 'number' && me.injury.bleeding > 0
  const mutations = Array.isArray(dino.mutations) ? dino.mutations.filter((m) => typeof m === 'string') : []
  const withViewer = show3d && (catalog === null || findSpecies(catalog, species) !== undefined)

  return (
    <div className="@container">
      <div className="grid gap-5 @min-[680px]:grid-cols-[1.15fr_1fr]">
        <div className="flex min-w-0 flex-col gap-4">
          {withViewer && (
            <Suspense fallback={<Skeleton className={viewerSize} />}>
              <DinoViewer species={species} skin={skinPalette(dino)} className={viewerSize} />
            </Suspense>
          )}
          <header className="flex flex-col gap-1 border-l-2 border-amber pl-3">
            <div className="flex flex-wrap items-center gap-2">
              <h2 className="m-0 font-display text-xl font-bold">{species}</h2>
              {dino.elder ? <Badge variant="warn">Elder</Badge> : dino.prime ? <Badge variant="warn">Prime</Badge> : null}
              {pill && <LiveStatusPill status={status} />}
            </div>
            <p className="m-0 text-sm text-mute">
              {dino.sex === 'M' ? 'Đực' : 'Cái'}
              {' · '}
              {`${Math.round(growth * 100)}% trưởng thành · `}
              <span className="text-amber">{primeStage(dino, done)}</span>
            </p>
          </header>
          <GrowthMeter growth={growth} />
          <div className="grid grid-cols-3 gap-1.5 @min-[400px]:grid-cols-5">
            {VITALS.map((v) => {
              const value = vitals[v.key]
              return (
                <Vital
                  key={v.key}
                  label={v.label}
                  icon={v.icon}
                  colour={v.colour}
                  value={isPair(value) ? value : [0, 0]}
                  bone={v.key === 'bone'}
                  broken={v.key === 'bone' && broken}
                />
              )
            })}
          </div>
          <div className="flex flex-wrap gap-1.5">
            {broken && <Badge variant="bad">Gãy xương</Badge>}
            {bleeding && <Badge variant="bad">Chảy máu</Badge>}
            {mutations.map((m) => (
              <Badge key={m} variant="muted">
                {humanize(m)}
              </Badge>
            ))}
            {!broken && !bleeding && mutations.length === 0 && (
              <span className="text-sm text-faint">Không chấn thương, chưa có đột biến</span>
            )}
          </div>
        </div>
        <PrimeSection objectives={dino.primeObjectives} />
      </div>
    </div>
  )
}
