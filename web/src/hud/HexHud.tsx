// The "hex" attach style: the overlay's own animated honeycomb meters laid over the game's HUD,
// each hiding the game's element below it. Only CSS animates once a meter is laid out; the
// shown number follows its level with a short ease, redrawn on the page's beat.

import { useEffect, useId, useMemo, useRef, useState, type CSSProperties } from 'react'
import { TRANSITION_STEP_MS } from '../lib/framePump'
import { Icon, type IconName } from '../lib/icons'
import { cn } from '../ui/cn'
import { hexHeight, hexPoints, HEX_CLIP, REF_H, REF_W } from './geometry'
import { hexMeters, particlesOf, type HexMeterDef, type Particle } from './hexMeters'
import './hud.css'
import { SvgShadow } from './SvgShadow'
import type { PlayerLike } from './vitals'

export interface HexHudProps {
  me: PlayerLike
  /** The HUD scale. */
  scale: number
  voice: boolean
  talking: boolean
  muted: boolean
  /** Freezes every animation (the player is not in the game). */
  paused: boolean
}

const EASE = 'cubic-bezier(0.22, 1, 0.36, 1)'
const TWEEN_MS = 900
const WAVE = 'M0 6 C16.7 0 33.3 0 50 6 S83.3 12 100 6 S133.3 0 150 6 S183.3 12 200 6 L200 40 L0 40 Z'
const mix = (color: string, pct: number, other: string) => `color-mix(in oklab, ${color} ${pct}%, ${other})`

/** Follows `level` with a cubic ease-out from where it was shown last. */
function useShownLevel(level: number): number {
  const [shown, setShown] = useState(level)
  const shownRef = useRef(level)
  useEffect(() => {
    const from = shownRef.current
    if (from === level) return
    const start = performance.now()
    let last = -1
    let frame = requestAnimationFrame(function step(now) {
      const t = Math.min(1, (now - start) / TWEEN_MS)
      // Shown anew on the beat the level's slide moves on, not at every frame.
      const beat = Math.floor(now / TRANSITION_STEP_MS)
      if (beat !== last || t === 1) {
        last = beat
        shownRef.current = from + (level - from) * (1 - (1 - t) ** 3)
        setShown(shownRef.current)
      }
      if (t < 1) frame = requestAnimationFrame(step)
    })
    return () => cancelAnimationFrame(frame)
  }, [level])
  return shown
}

function Lungs({ size, color }: { size: number; color: string }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke={color} strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round" aria-hidden>
      <path d="M12 3v8M12 11l-3 2M12 11l3 2" />
      <path d="M9 7C6 7 3 12 3 17c0 2 1 3 3 3 2 0 3-1 3-3V7z" />
      <path d="M15 7c3 0 6 5 6 10 0 2-1 3-3 3-2 0-3-1-3-3V7z" />
    </svg>
  )
}

function ParticleDot({ p, color, rise, falling }: { p: Particle; color: string; rise: number; falling: boolean }) {
  const style = {
    position: 'absolute',
    left: `${p.left}%`,
    [falling ? 'top' : 'bottom']: falling ? '18%' : 0,
    width: p.size,
    height: p.size,
    color,
    animation: `${falling ? 'hx-fall' : 'hx-rise'} ${p.duration}s ${falling ? 'ease-in' : 'ease-out'} ${p.delay}s infinite`,
    '--sway': `${p.sway}px`,
    '--rise': `${rise}px`,
    '--spin': `${p.spin}deg`,
  } as CSSProperties
  const shape = (() => {
    switch (p.kind) {
      case 'bubble':
        return <div className="size-full rounded-full" style={{ border: `1.3px solid ${color}`, background: mix(color, 20, 'transparent') }} />
      case 'grain':
        return <div className="mx-auto h-full rounded-full" style={{ width: '55%', background: color }} />
      case 'crumb':
        return <div className="rounded-[2px]" style={{ width: '80%', height: '65%', background: color }} />
      case 'dot':
        return <div className="m-auto rounded-full" style={{ width: '55%', height: '55%', background: color, boxShadow: `0 0 4px ${color}` }} />
      default:
        return <Icon name={p.kind as IconName} size={p.size} strokeWidth={2.6} />
    }
  })()
  return <div style={style}>{shape}</div>
}

function HexMeter({ m, index, hero }: { m: HexMeterDef; index: number; hero: boolean }) {
  const w = m.w
  const hh = hexHeight(w)
  const r = w - 2.5
  const o = hexHeight(r)
  const shown = useShownLevel(m.level)
  const glow = useId()
  const mid = mix(m.color, m.dimmed ? 25 : 80, '#0c1a15')
  const deep = mix(m.color, m.dimmed ? 15 : 50, '#0c1a15')
  const particles = useMemo(() => particlesOf(index, w, hero, m.particles, m.falling), [index, w, hero, m.particles, m.falling])
  const waves = !m.dimmed && m.level > 0.02
  const showParticles = !m.dimmed && m.level > 0.05
  const particleColor = mix(m.color, 22, '#fbf6e4')
  const waveHeight = hero ? 16 : w > 60 ? 11 : 9
  const iconSize = hero ? 28 : w > 56 ? 19 : 16
  const textSize = hero ? 17 : w > 56 ? 12 : 10
  const ink = m.dimmed ? 'rgb(246 240 218 / 0.45)' : '#f6f0da'
  const pct = Math.round(m.level * 100)
  const text = m.text ?? `${Math.round(shown * 100)}%`

  const wave = (fill: string, period: number, lift: number, phase: number, bob: number) => (
    <div
      className="absolute left-0"
      style={
        {
          top: -waveHeight + 2 - lift,
          width: '200%',
          height: waveHeight + lift + 2,
          // A wave without bob stands still: an endless animation that moves nothing still
          // restyles and repaints the window at every step.
          animation: bob ? `hx-bob ${0.6 * period}s ease-in-out infinite` : undefined,
          '--bob': `${bob}px`,
        } as CSSProperties
      }
    >
      <svg
        viewBox="0 0 200 12"
        preserveAspectRatio="none"
        className="block size-full"
        style={{ animation: `hx-wave ${period}s linear ${-phase}s infinite ${lift ? 'reverse' : 'normal'}` }}
        aria-hidden
      >
        <path d={WAVE} fill={fill} />
      </svg>
    </div>
  )

  return (
    <div
      role="meter"
      aria-label={m.label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={pct}
      className="hx-meter absolute"
      style={{ left: m.x - w / 2, top: m.y - hh / 2, width: w, height: hh, animation: `hx-in 520ms ${EASE} ${index * 45}ms both` }}
    >
      {/* The liquid, inside the inner hexagon. */}
      <div className="absolute overflow-hidden" style={{ left: (w - r) / 2, top: (hh - o) / 2, width: r, height: o, clipPath: HEX_CLIP, background: 'rgb(12 26 21)' }}>
        <div
          className="absolute inset-0"
          style={{
            transform: `translateY(${(1 - Math.min(m.level, 0.93)) * 100}%)`,
            transition: `transform ${TWEEN_MS}ms ${EASE}`,
            background: `linear-gradient(to bottom, ${mid}, ${deep})`,
          }}
        >
          {waves && wave(mix(m.color, 72, '#f6f0da'), hero ? 5.2 : 4.2, hero ? 5 : 3, 0, -1.8)}
          {waves && wave(mid, hero ? 3.8 : 3.1, 0, 1.3, 0)}
        </div>
        {showParticles && particles.map((p, j) => <ParticleDot key={j} p={p} color={particleColor} rise={m.falling ? o * 0.6 : m.level * o - 2} falling={m.falling} />)}
        {m.mark !== undefined && <div className="absolute h-px bg-amber" style={{ left: '18%', width: '64%', bottom: `${m.mark * 100}%` }} />}
      </div>
      <svg width={w} height={hh} className={cn('absolute inset-0 overflow-visible', m.warn && 'hud-pulse')} aria-hidden>
        {!m.dimmed && <SvgShadow id={glow} shadows={[{ blur: hero ? 3 : 2, color: mix(m.color, 60, 'transparent') }]} />}
        <polygon
          points={hexPoints(w, hh)}
          fill="none"
          stroke={m.lit ? m.color : mix(m.color, m.dimmed ? 35 : 85, 'transparent')}
          strokeWidth={hero ? 2.2 : 1.7}
          filter={m.dimmed ? undefined : `url(#${glow})`}
        />
      </svg>
      <div className="absolute inset-0 flex flex-col items-center justify-center" style={{ gap: hero ? 6 : 2, opacity: m.dimmed ? 0.6 : 1 }}>
        <div className="relative">
          {m.glyph ? (
            <span style={{ fontFamily: 'serif', fontSize: 17, fontWeight: 700, color: ink, lineHeight: 1 }}>{m.glyph}</span>
          ) : m.icon === 'lungs' ? (
            <Lungs size={iconSize} color={ink} />
          ) : (
            m.icon && <Icon name={m.icon} size={iconSize} color={ink} />
          )}
          {m.sealed && (
            <span role="img" aria-label="Đã cầm máu" className="absolute -top-1 -right-2 font-bold" style={{ fontSize: 9, color: '#e9f3d2', lineHeight: 1 }}>
              +
            </span>
          )}
        </div>
        {text !== '' && (
          <span className="tnum" style={{ fontSize: textSize, fontWeight: 800, color: '#f6f0da', WebkitTextStroke: '3px rgb(10 22 18 / 0.85)', paintOrder: 'stroke fill', lineHeight: 1 }}>
            {text}
          </span>
        )}
      </div>
    </div>
  )
}

export function HexHud({ me, scale, voice, talking, muted, paused }: HexHudProps) {
  const meters = hexMeters({ me, voice, talking, muted })
  return (
    <div role="group" aria-label="HUD tổ ong" data-slot="hud-hex" className={cn('hud-hex pointer-events-none absolute inset-0 overflow-hidden font-display select-none', paused && 'paused')}>
      <div className="absolute right-0 bottom-0" style={{ width: REF_W, height: REF_H, transform: `scale(${scale})`, transformOrigin: '100% 100%' }}>
        {meters.map((m) => {
          const hh = hexHeight(m.w)
          return (
            <svg key={`cover-${m.key}`} aria-hidden className="absolute" width={m.w + 8} height={hh + 9.28} style={{ left: m.x - m.w / 2 - 4, top: m.y - hh / 2 - 4.64 }}>
              <polygon points={hexPoints(m.w + 8, hh + 9.28)} fill="rgb(12 26 21)" />
            </svg>
          )
        })}
        {meters.map((m, i) => (
          <HexMeter key={m.key} m={m} index={i} hero={m.key === 'stamina'} />
        ))}
      </div>
    </div>
  )
}
