// The four ready-made HUD layouts: the map and the vitals in one block. The compass ring drawn
// here also frames the round minimap of the custom HUD.

import { memo, useId, useRef, type CSSProperties, type ReactNode } from 'react'
import type { MapAiZone, MapParty, MapPerson } from '../map/draw'
import { MapCanvas } from '../map/MapCanvas'
import type { Route } from '../map/model'
import { Icon } from '../lib/icons'
import { cn } from '../ui/cn'
import { Collapse } from '../ui/collapse'
import './hud.css'
import { SvgShadow, type Shadow } from './SvgShadow'
import {
  bleedText,
  boneBroken,
  directionOf,
  growthItem,
  headingOf,
  percentOf,
  primeText,
  sexText,
  unwrapAngle,
  vitalItems,
  type HudItem,
  type PlayerLike,
} from './vitals'
import { sameContent } from '../lib/same'

export type PresetKind = 'compass' | 'compassArc' | 'bars' | 'arcRings'

export const presetKinds: readonly PresetKind[] = ['compass', 'compassArc', 'bars', 'arcRings']

/** CSS pixels before the player's scale. */
export const presetWidths: Record<PresetKind, number> = { compass: 260, compassArc: 352, bars: 190, arcRings: 384 }

export interface HudPresetsProps {
  kind: PresetKind | string
  me: PlayerLike
  friends?: readonly MapPerson[]
  /** The server's player count, when known. */
  online?: number | null
  /** The push-to-talk key's name. */
  ptt?: string
  talking?: boolean
  voice?: boolean
  side?: 'left' | 'right'
  info?: boolean
  marker?: string
  route?: Route
  next?: number
  party?: MapParty | null
  clan?: readonly MapPerson[]
  aiZones?: readonly MapAiZone[]
}

const BONE = 'rgb(239 230 198'
const INK_STROKE = 'rgb(15 29 24 / 0.85)'
const RING_SHADOW: Shadow[] = [
  { dy: 1, blur: 1.5, color: 'rgb(0 0 0 / 0.8)' },
  { blur: 3, color: 'rgb(0 0 0 / 0.35)' },
]

/** The heading as an angle that always turns the short way from the last one shown. */
function useUnwrapped(heading: number): number {
  const last = useRef<number | null>(null)
  last.current = last.current === null ? heading : unwrapAngle(last.current, heading)
  return last.current
}

export function CompassRing({ size, turn, ring = 30 }: { size: number; turn: number; ring?: number }) {
  const r = size / 2
  const ticks: ReactNode[] = []
  for (let deg = 0; deg < 360; deg += 5) {
    if (deg % 90 === 0) continue
    const major = deg % 30 === 0
    const a = (deg * Math.PI) / 180
    const [r0, r1] = [r - 3, major ? r - 10 : r - 6]
    ticks.push(
      <line
        key={deg}
        x1={r + r0 * Math.sin(a)}
        y1={r - r0 * Math.cos(a)}
        x2={r + r1 * Math.sin(a)}
        y2={r - r1 * Math.cos(a)}
        stroke={major ? `${BONE} / 0.9)` : `${BONE} / 0.55)`}
        strokeWidth={major ? 1.6 : 1.1}
      />,
    )
  }
  const letterR = r - ring / 2
  const font = Math.max(11, Math.round(ring * 0.47))
  const letters: [string, number, number][] = [
    ['N', r, r - letterR],
    ['E', r + letterR, r],
    ['S', r, r + letterR],
    ['W', r - letterR, r],
  ]
  const apex = ring - 5
  const shadow = useId()
  return (
    <svg
      aria-hidden
      data-slot="compass-ring"
      width={size}
      height={size}
      viewBox={`0 0 ${size} ${size}`}
      className="pointer-events-none absolute inset-0"
    >
      <SvgShadow id={shadow} shadows={RING_SHADOW} />
      <g filter={`url(#${shadow})`}>
        <circle cx={r} cy={r} r={r - 1} fill="none" stroke={`${BONE} / 0.75)`} strokeWidth={1.5} />
        <circle cx={r} cy={r} r={r - ring} fill="none" stroke={`${BONE} / 0.45)`} strokeWidth={1.2} />
        {ticks}
        {letters.map(([letter, x, y]) => (
          <text
            key={letter}
            x={x}
            y={y}
            textAnchor="middle"
            dominantBaseline="central"
            fontFamily="var(--font-display)"
            fontWeight={800}
            fontSize={font}
            fill={letter === 'N' ? 'var(--color-amber)' : 'var(--color-bone)'}
            stroke={INK_STROKE}
            strokeWidth={3}
            paintOrder="stroke fill"
          >
            {letter}
          </text>
        ))}
        <polygon
          data-slot="compass-pointer"
          points={`${r},${apex} ${r - 7},${apex + 11} ${r + 7},${apex + 11}`}
          fill="var(--color-amber)"
          stroke="var(--color-ink)"
          strokeWidth={1.5}
          style={{ transform: `rotate(${turn}deg)`, transformOrigin: `${r}px ${r}px`, transition: 'transform 260ms linear' }}
        />
      </g>
    </svg>
  )
}

/** The round minimap of style "compass": the map inside a compass ring. */
export function CompassMinimap({ size, ring, yaw, children }: { size: number; ring: number; yaw: number; children: ReactNode }) {
  const turn = useUnwrapped(headingOf(yaw))
  const outer = size + 2 * ring
  return (
    <div className="relative" style={{ width: outer, height: outer }}>
      <div className="absolute" style={{ left: ring, top: ring }}>
        {children}
      </div>
      <CompassRing size={outer} ring={ring} turn={turn} />
    </div>
  )
}

type MapProps = Pick<HudPresetsProps, 'me' | 'friends' | 'marker' | 'route' | 'next' | 'party' | 'clan' | 'aiZones'>

function mapProps(p: MapProps) {
  return { me: p.me, friends: p.friends, marker: p.marker, route: p.route, next: p.next, party: p.party, clan: p.clan, aiZones: p.aiZones }
}

function CompassFrame(props: MapProps & { style?: CSSProperties }) {
  const turn = useUnwrapped(headingOf(props.me.pos?.yaw ?? 0))
  return (
    <div className="absolute" style={{ width: 260, height: 260, ...props.style }}>
      <div className="absolute" style={{ left: 30, top: 30 }}>
        <MapCanvas {...mapProps(props)} size={200} zoom={3} zones showFriends round letters={false} />
      </div>
      <CompassRing size={260} turn={turn} />
    </div>
  )
}

// ---------------------------------------------------------------- chips

function Chip({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <span className={cn('inline-flex items-center gap-1.5 rounded-full bg-ink/80 px-2 py-0.5 text-[11px] font-semibold whitespace-nowrap text-bone', className)}>
      {children}
    </span>
  )
}

export function PlayersChip({ online }: { online?: number | null }) {
  if (online === null || online === undefined) return null
  return (
    <Chip>
      <span className="size-1.5 rounded-full bg-teal-hi" />
      {online} người chơi
    </Chip>
  )
}

export function HeadingChip({ yaw }: { yaw: number }) {
  const heading = headingOf(yaw)
  return (
    <Chip>
      <Icon name="compass" size={12} className="text-amber" />
      <span className="tnum w-[52px]">
        {directionOf(heading)} {Math.round(heading) % 360}°
      </span>
    </Chip>
  )
}

export function VoiceChip({ voice, talking, ptt }: { voice?: boolean; talking?: boolean; ptt?: string }) {
  if (!voice) return null
  return (
    <Chip className={talking ? 'text-sage' : 'text-mute'}>
      <Icon name="mic" size={12} />
      {talking ? 'Đang nói' : `Giữ ${ptt ?? ''} để nói`}
    </Chip>
  )
}

export function BleedChip({ injury }: { injury: PlayerLike['injury'] }) {
  const text = bleedText(injury)
  if (!text) return null
  return (
    <Chip className="text-danger-hi">
      <Icon name="blood" size={12} />
      Chảy máu {text}
      {injury?.clogged && <span className="text-sage">· đã cầm máu</span>}
    </Chip>
  )
}

const legible: CSSProperties = { WebkitTextStroke: '4px rgb(15 29 24 / 0.8)', paintOrder: 'stroke fill' }

function Title({ me, large }: { me: PlayerLike; large?: boolean }) {
  const dino = me.dino ?? {}
  return (
    <div style={legible}>
      <div className={cn('font-display font-extrabold text-bone', large ? 'text-[28px] leading-8' : 'text-2xl leading-7')}>{dino.class ?? '—'}</div>
      <div className="text-[13px] font-semibold text-bone">
        {Math.round((dino.growth ?? 0) * 100)}% · {sexText(dino.sex)} · <span className="text-amber">{primeText(dino)}</span>
      </div>
    </div>
  )
}

/** A round meter of one item: the arc fills clockwise from the top. */
export function RingMeter({ item, size = 48, label = false }: { item: HudItem; size?: number; label?: boolean }) {
  const r = size / 2 - 5
  const big = size >= 54
  const pct = Math.round(item.p * 100)
  return (
    <div role="meter" aria-label={item.label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={pct} className="flex flex-col items-center" style={{ width: size }}>
      <div className="relative" style={{ width: size, height: size }}>
        <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`} aria-hidden className="overflow-visible">
          <circle cx={size / 2} cy={size / 2} r={r + 3.5} fill="rgb(15 29 24 / 0.88)" />
          <circle cx={size / 2} cy={size / 2} r={r} fill="none" stroke="var(--color-line)" strokeWidth={big ? 5 : 4} />
          <circle
            cx={size / 2}
            cy={size / 2}
            r={r}
            fill="none"
            stroke={item.color}
            strokeWidth={big ? 5 : 4}
            strokeLinecap="round"
            pathLength={1}
            strokeDasharray={`${item.p} 1`}
            className={cn(item.warn && 'hud-pulse')}
            style={{ transform: 'rotate(-90deg)', transformOrigin: 'center', transition: 'stroke-dasharray 700ms' }}
          />
        </svg>
        <Icon name={item.icon} size={Math.round(size / 3)} className="absolute inset-0 m-auto" style={{ color: item.color }} />
      </div>
      <span className={cn('tnum font-bold text-bone', big ? 'text-sm' : 'text-[11px]')} style={legible}>
        {pct}%
      </span>
      {label && (
        <span className="text-[11px] font-semibold text-bone" style={legible}>
          {item.label}
        </span>
      )}
    </div>
  )
}

function SideColumn({ side, gap, centre, hidden, children }: { side: 'left' | 'right'; gap: number; centre: number; hidden?: boolean; children: ReactNode }) {
  const style: CSSProperties = { top: centre, transform: 'translateY(-50%)', [side === 'right' ? 'left' : 'right']: `calc(100% + ${gap}px)` }
  return (
    <div
      data-slot="hud-side"
      aria-hidden={hidden || undefined}
      className={cn(
        'absolute flex w-max flex-col gap-2.5 transition-[opacity,scale] duration-300',
        side === 'right' ? 'items-start text-left' : 'items-end text-right',
        hidden && 'scale-95 opacity-0',
      )}
      style={style}
    >
      {children}
    </div>
  )
}

function Row({ children }: { children: ReactNode }) {
  return <div className="flex flex-wrap items-center gap-1.5">{children}</div>
}

// ---------------------------------------------------------------- the presets

function Compass(p: HudPresetsProps) {
  const side = p.side ?? 'right'
  const items = vitalItems(p.me)
  const bleeding = bleedText(p.me.injury) !== null
  return (
    <div role="group" aria-label="HUD la bàn" className="relative" style={{ width: 260, height: 260 }}>
      <CompassFrame {...p} />
      <SideColumn side={side} gap={16} centre={130}>
        <Title me={p.me} large />
        <div className="flex gap-1.5">
          {items.map((item) => (
            <RingMeter key={item.key} item={item} />
          ))}
        </div>
        <Row>
          <PlayersChip online={p.online} />
          <HeadingChip yaw={p.me.pos?.yaw ?? 0} />
        </Row>
        {(bleeding || p.voice) && (
          <Row>
            <BleedChip injury={p.me.injury} />
            <VoiceChip voice={p.voice} talking={p.talking} ptt={p.ptt} />
          </Row>
        )}
      </SideColumn>
    </div>
  )
}

function arcPath(cx: number, cy: number, r: number, from: number, to: number): string {
  const at = (deg: number) => {
    const a = (deg * Math.PI) / 180
    return `${cx + r * Math.sin(a)} ${cy - r * Math.cos(a)}`
  }
  return `M ${at(from)} A ${r} ${r} 0 0 1 ${at(to)}`
}

function CompassArc(p: HudPresetsProps) {
  const items = vitalItems(p.me)
  const info = p.info ?? true
  const c = 176
  return (
    <div role="group" aria-label="HUD la bàn gọn" className="relative" style={{ width: 352 }}>
      <div className="relative" style={{ width: 352, height: 352 }}>
        <CompassFrame {...p} style={{ left: 46, top: 46 }} />
        <svg aria-hidden width={352} height={352} className="pointer-events-none absolute inset-0 overflow-visible">
          {items.map((item, i) => {
            const d = arcPath(c, c, 142, i * 72 - 28, i * 72 + 28)
            return (
              <g key={item.key} strokeLinecap="round" fill="none">
                <path d={d} stroke="rgb(15 29 24 / 0.85)" strokeWidth={9} />
                <path d={d} stroke="var(--color-line-2)" strokeWidth={5} />
                <path
                  d={d}
                  stroke={item.color}
                  strokeWidth={5}
                  pathLength={1}
                  strokeDasharray={`${item.p} 1`}
                  className={cn(item.warn && 'hud-pulse')}
                  style={{ transition: 'stroke-dasharray 700ms' }}
                />
              </g>
            )
          })}
        </svg>
        {items.map((item, i) => {
          const a = (i * 72 * Math.PI) / 180
          return (
            <div
              key={item.key}
              role="meter"
              aria-label={item.label}
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={Math.round(item.p * 100)}
              className="absolute -translate-1/2"
              style={{ left: c + 164 * Math.sin(a), top: c - 164 * Math.cos(a) }}
            >
              <Chip>
                <Icon name={item.icon} size={11} style={{ color: item.color }} />
                <span className="tnum">{Math.round(item.p * 100)}%</span>
              </Chip>
            </div>
          )
        })}
      </div>
      <Collapse open={info}>
        <div className="-mt-1 flex flex-col items-center gap-1.5 text-center">
          <Title me={p.me} />
          <Row>
            <PlayersChip online={p.online} />
            <HeadingChip yaw={p.me.pos?.yaw ?? 0} />
          </Row>
          <Row>
            <BleedChip injury={p.me.injury} />
            <VoiceChip voice={p.voice} talking={p.talking} ptt={p.ptt} />
          </Row>
        </div>
      </Collapse>
    </div>
  )
}

// The shadow that keeps the bars preset legible over the game. The map's frame casts its own box
// shadow: a CSS filter over the map's canvas would be applied again at every frame the window is
// composed. The text beside it lies over nothing that moves, so its filter is painted once.
const BARS_SHADOW = 'drop-shadow(0 1px 1.5px rgb(0 0 0 / 0.9)) drop-shadow(0 0 4px rgb(0 0 0 / 0.45))'
const BARS_BOX_SHADOW = '0 1px 1.5px rgb(0 0 0 / 0.9), 0 0 4px rgb(0 0 0 / 0.45)'

function Bars(p: HudPresetsProps) {
  const side = p.side ?? 'right'
  const rows = [...vitalItems(p.me).slice(0, 4), growthItem(p.me)]
  return (
    <div role="group" aria-label="HUD bảng thanh" className="relative" style={{ width: 190, height: 190 }}>
      <div className="overflow-hidden rounded-[12px] border border-bone/35" style={{ width: 190, height: 190, boxShadow: BARS_BOX_SHADOW }}>
        <MapCanvas {...mapProps(p)} size={188} zoom={3} zones showFriends className="rounded-[12px]" />
      </div>
      <div className="absolute left-0" style={{ top: 196, filter: BARS_SHADOW }}>
        <PlayersChip online={p.online} />
      </div>
      <SideColumn side={side} gap={10} centre={95}>
        <div className="flex flex-col justify-between" style={{ width: 270, height: 190, filter: BARS_SHADOW }}>
          <div className="text-[13px] font-bold text-amber">{primeText(p.me.dino)}</div>
          <div className="flex flex-col gap-[9px]">
            {rows.map((item) => (
              <div key={item.key} className="flex items-center gap-1.5 text-xs font-semibold text-bone">
                <Icon name={item.icon} size={14} style={{ color: item.color }} />
                <span className="w-[82px] shrink-0 text-left">{item.label}</span>
                <div
                  role="meter"
                  aria-label={item.label}
                  aria-valuemin={0}
                  aria-valuemax={100}
                  aria-valuenow={Math.round(item.p * 100)}
                  className="h-[5px] flex-1 overflow-hidden rounded-full bg-black/45"
                >
                  <div
                    className={cn('h-full rounded-full', item.warn && 'hud-pulse')}
                    style={{ width: `${item.p * 100}%`, background: item.color, transition: 'width 700ms' }}
                  />
                </div>
                <span className="tnum w-9 shrink-0 text-right" style={{ color: item.color }}>
                  {Math.round(item.p * 100)}%
                </span>
              </div>
            ))}
          </div>
          <Row>
            <HeadingChip yaw={p.me.pos?.yaw ?? 0} />
            <BleedChip injury={p.me.injury} />
            <VoiceChip voice={p.voice} talking={p.talking} ptt={p.ptt} />
          </Row>
        </div>
      </SideColumn>
    </div>
  )
}

const RING_ANGLES = [260, 220, 180, 140, 100]

function ArcRings(p: HudPresetsProps) {
  const side = p.side ?? 'right'
  const info = p.info ?? true
  const items = [...vitalItems(p.me).slice(0, 4), growthItem(p.me)]
  const broken = boneBroken(p.me)
  const cx = 192
  const cy = 144
  return (
    <div role="group" aria-label="HUD la bàn vòng cung" className="relative" style={{ width: 384, height: 356 }}>
      <CompassFrame {...p} style={{ left: 62, top: 14 }} />
      <div className="absolute top-0 left-1/2 -translate-x-1/2">
        <HeadingChip yaw={p.me.pos?.yaw ?? 0} />
      </div>
      {items.map((item, i) => {
        const a = (RING_ANGLES[i] * Math.PI) / 180
        return (
          <div key={item.key} className="absolute" style={{ left: cx + 150 * Math.sin(a) - 27, top: cy - 150 * Math.cos(a) - 27 }}>
            <RingMeter item={item} size={54} label />
          </div>
        )
      })}
      <SideColumn side={side} gap={16} centre={cy} hidden={!info}>
        <PlayersChip online={p.online} />
        <Title me={p.me} large />
        <Row>
          <Chip className={broken ? 'border border-danger text-danger-hi' : undefined}>
            <Icon name={broken ? 'fracture' : 'bone'} size={12} />
            Xương {percentOf(p.me.vitals?.bone)}%
          </Chip>
          <BleedChip injury={p.me.injury} />
        </Row>
        <VoiceChip voice={p.voice} talking={p.talking} ptt={p.ptt} />
      </SideColumn>
    </div>
  )
}

/**
 * One of the four presets; an unknown kind draws the compass. The overlay renders again for every
 * live message (each hit of a fight) with lists built afresh; the HUD draws again only when what
 * it shows changed.
 */
export const HudPresets = memo(function HudPresets(props: HudPresetsProps) {
  const body = (() => {
    switch (props.kind) {
      case 'compassArc':
        return <CompassArc {...props} />
      case 'bars':
        return <Bars {...props} />
      case 'arcRings':
        return <ArcRings {...props} />
      default:
        return <Compass {...props} />
    }
  })()
  return <div className="hud-presets relative">{body}</div>
}, sameContent)
