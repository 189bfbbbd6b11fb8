// What the honeycomb HUD shows: one meter per game-HUD element, each with its level, text,
// label and look, and the particle layout of a meter (the same at every start).

import type { IconName } from '../lib/icons'
import { boneBroken, fractionOf, pairOf, type PlayerLike } from './vitals'
import { formatNumber } from '../lib/number'

export type ParticleKind = 'bolt' | 'meat' | 'crumb' | 'bubble' | 'dot' | 'heart' | 'drop' | 'leaf' | 'grain'

export interface HexMeterDef {
  key: string
  x: number
  y: number
  w: number
  label: string
  icon?: IconName | 'lungs'
  glyph?: string
  color: string
  level: number
  /** Shown in place of the percentage; "" shows nothing. */
  text?: string
  warn: boolean
  dimmed: boolean
  lit: boolean
  sealed: boolean
  /** A marked level (growth: Prime's 75%). */
  mark?: number
  particles: ParticleKind[]
  falling: boolean
}

export interface HexInput {
  me: PlayerLike
  voice: boolean
  talking: boolean
  muted: boolean
}

const WARN_BELOW = 0.25

function base(key: string, x: number, y: number, w: number, label: string, color: string, level: number): HexMeterDef {
  return { key, x, y, w, label, color, level, warn: false, dimmed: false, lit: false, sealed: false, particles: ['dot'], falling: false }
}

function vital(key: string, x: number, y: number, w: number, label: string, icon: IconName, color: string, pair: unknown, particles: ParticleKind[]): HexMeterDef {
  const level = fractionOf(pair)
  return { ...base(key, x, y, w, label, color, level), icon, warn: level < WARN_BELOW, particles }
}

/** The bleed meter: the blood left when the game reports it, else the bleeding itself. */
export function bleedMeter(me: PlayerLike): HexMeterDef {
  const injury = me.injury ?? {}
  const bleeding = injury.bleeding ?? 0
  const clogged = !!injury.clogged
  const sealedNote = clogged ? ', đã cầm máu' : ''
  const blood = pairOf(me.vitals?.blood)
  const m = { ...base('bleed', 1646.5, 940, 60, '', 'var(--color-danger)', 1), icon: 'blood' as const }
  if (blood) {
    const level = fractionOf(blood)
    const text = `${formatNumber(Math.round(level * 1000) / 10, 1)}%`
    if (bleeding > 0) return { ...m, level, text, label: `Máu ${text}, đang chảy máu${sealedNote}`, warn: !clogged, sealed: clogged, particles: ['drop'], falling: true }
    return { ...m, level, text, label: `Máu ${text}`, color: 'color-mix(in oklab, var(--color-danger) 45%, #7d8a80)', particles: ['drop'] }
  }
  if (bleeding > 0) {
    const pct = typeof injury.bleedPct === 'number' ? injury.bleedPct : null
    const level = pct === null ? 1 : Math.min(1, Math.max(0, pct / 100))
    const text = pct === null ? `×${bleeding}` : `${Math.round(pct)}%`
    return { ...m, level, text, label: `Chảy máu ${text}${sealedNote}`, warn: !clogged, sealed: clogged, particles: ['drop'], falling: true }
  }
  return { ...m, color: 'var(--color-mute)', label: 'Không chảy máu', particles: ['drop'] }
}

export function hexMeters({ me, voice, talking, muted }: HexInput): HexMeterDef[] {
  const v = me.vitals ?? {}
  const broken = boneBroken(me)
  const oxygen = pairOf(v.oxygen)
  const out: HexMeterDef[] = [
    vital('stamina', 1737, 959, 115, 'Thể lực', 'bolt', 'var(--vit-stamina)', v.stamina, ['bolt']),
    vital('hunger', 1796.6, 878.5, 78, 'Đói', 'meat', 'var(--vit-hunger)', v.hunger, ['meat', 'crumb', 'crumb']),
    vital('thirst', 1836.5, 949, 78, 'Khát', 'drop', 'var(--vit-thirst)', v.thirst, ['bubble']),
    vital('health', 1691.8, 1037.4, 60, 'Máu', 'heart', 'var(--vit-health)', v.health, ['heart']),
    oxygen
      ? { ...vital('oxygen', 1680.7, 889.3, 56, 'Oxy', 'wind', 'var(--vit-oxygen)', oxygen, ['bubble', 'dot']), icon: 'lungs' }
      : { ...base('oxygen', 1680.7, 889.3, 56, 'Oxy, chưa có dữ liệu', 'var(--vit-oxygen)', 0), icon: 'lungs', text: '', dimmed: true },
    {
      ...base('bone', 1865.1, 774.3, 53, broken ? 'Xương, đang gãy' : 'Xương', broken ? 'var(--vit-broken)' : 'var(--vit-bone)', fractionOf(v.bone)),
      icon: broken ? 'fracture' : 'bone',
      warn: broken,
    },
    bleedMeter(me),
    { ...base('growth', 1780.5, 1034.3, 53, 'Trưởng thành', 'var(--color-teal-hi)', Math.min(1, Math.max(0, me.dino?.growth ?? 0))), icon: 'leaf', mark: 0.75, particles: ['leaf'] },
  ]
  const nutrients = v.nutrients as Record<string, unknown> | undefined
  if (nutrients) {
    out.push(
      { ...base('carbs', 1837.1, 822.8, 53, 'Tinh bột', '#cdb45e', fractionOf(nutrients.carbs)), glyph: 'α', particles: ['grain'] },
      { ...base('protein', 1893.1, 822.8, 53, 'Đạm', 'var(--color-danger-hi)', fractionOf(nutrients.protein)), glyph: 'β', particles: ['crumb'] },
      { ...base('lipids', 1865.1, 871.3, 53, 'Béo', '#a3b9d9', fractionOf(nutrients.lipids)), glyph: 'γ', particles: ['bubble'] },
    )
  }
  if (voice) {
    out.push({
      ...base('mic', 1836.5, 1034.3, 53, muted ? 'Mic tắt' : talking ? 'Đang nói' : 'Mic', muted ? 'var(--color-danger)' : 'var(--color-sage)', talking && !muted ? 1 : 0),
      icon: muted ? 'micOff' : 'mic',
      text: muted ? 'Tắt' : talking ? 'Nói' : 'Mic',
      dimmed: !talking && !muted,
      lit: talking,
    })
  }
  return out
}

/** A fixed pseudo-random number in [0, 1) for x. */
export function rnd(x: number): number {
  const v = Math.sin(x * 12.9898) * 43758.5453
  return v - Math.floor(v)
}

const SPINNING = new Set<ParticleKind>(['crumb', 'leaf', 'grain'])

export interface Particle {
  kind: ParticleKind
  /** Percent of the meter's width. */
  left: number
  size: number
  /** Seconds. */
  duration: number
  delay: number
  sway: number
  spin: number
}

/** The particles of meter i; hero is the stamina meter. */
export function particlesOf(i: number, w: number, hero: boolean, kinds: ParticleKind[], falling: boolean): Particle[] {
  const count = w > 60 ? 4 : 3
  const baseSize = hero ? 9 : w > 60 ? 7.5 : 6
  return Array.from({ length: count }, (_, j) => {
    const kind = kinds[j % kinds.length]
    return {
      kind,
      left: 16 + ((j + 0.5) * 64) / count + (rnd(i * 31 + j) - 0.5) * 8,
      size: baseSize * (0.7 + rnd(i * 17 + j) * 0.5),
      duration: (falling ? 2 : 3.6) + rnd(i * 7 + j) * 0.8,
      delay: -((j + rnd(i * 3 + j) * 0.4) / count) * 4.2,
      sway: (rnd(i * 11 + j) - 0.5) * 7,
      spin: SPINNING.has(kind) ? (rnd(i * 13 + j) - 0.5) * 240 : 0,
    }
  })
}
