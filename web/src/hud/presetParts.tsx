// The pieces the HUD presets share: the compass ring, the round meters, the chips and the columns
// of meters beside the map.

import { type CSSProperties, type ReactNode, useId, useRef } from 'react'
import { Icon } from '../lib/icons'
import { MapCanvas } from '../map/MapCanvas'
import { cn } from '../ui/cn'
import type { HudPresetsProps } from './HudPresets'
import { type Shadow, SvgShadow } from './SvgShadow'
import { bleedText, directionOf, headingOf, type HudItem, type PlayerLike, primeText, sexText, unwrapAngle } from './vitals'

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

export function mapProps(p: MapProps) {
  return { me: p.me, friends: p.friends, marker: p.marker, route: p.route, next: p.next, party: p.party, clan: p.clan, aiZones: p.aiZones }
}

export function CompassFrame(props: MapProps & { style?: CSSProperties }) {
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

export function Chip({ children, className }: { children: ReactNode; className?: string }) {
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
        {directionOf(heading)} {Math.round(heading)}°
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

export const legible: CSSProperties = { WebkitTextStroke: '4px rgb(15 29 24 / 0.8)', paintOrder: 'stroke fill' }

export function Title({ me, large }: { me: PlayerLike; large?: boolean }) {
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

export function SideColumn({ side, gap, centre, hidden, children }: { side: 'left' | 'right'; gap: number; centre: number; hidden?: boolean; children: ReactNode }) {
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

export function Row({ children }: { children: ReactNode }) {
  return <div className="flex flex-wrap items-center gap-1.5">{children}</div>
}
