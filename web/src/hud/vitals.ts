// The player's vitals as the HUD, the stats block and the damage numbers read them: fractions of
// [current, max] pairs, the five vital items, growth, the Prime text, the compass heading, and the
// sample player shown whenever no live player is there.

import { primeCount, type PrimeObjectives } from '../dino/prime'
import type { IconName } from '../lib/icons'
import { isBoneBroken } from '../stores/live'
import { meterFraction } from '../ui/meter'

/** A player record as the overlay reads it; everything else in the message is kept as it came. */
export interface PlayerLike {
  name?: string
  steamId?: string
  online?: boolean
  dino?: {
    class?: string
    growth?: number
    elder?: boolean
    prime?: boolean
    sex?: string
    mutations?: string[]
    primeObjectives?: PrimeObjectives | null
  }
  pos?: { x: number; y: number; z: number; yaw: number; nx: number; ny: number } | null
  vitals?: Record<string, unknown>
  injury?: { fractured?: boolean; bleeding?: number; bleedPct?: number | null; clogged?: boolean } | null
}

const isPair = (v: unknown): v is [number, number] =>
  Array.isArray(v) && v.length === 2 && typeof v[0] === 'number' && typeof v[1] === 'number'

/** current ÷ max held in 0..1; 0 when the maximum is 0 or less, or the pair is missing. */
export function fractionOf(pair: unknown): number {
  return isPair(pair) ? meterFraction(pair) : 0
}

export function percentOf(pair: unknown): number {
  return Math.round(fractionOf(pair) * 100)
}

export function pairOf(pair: unknown): [number, number] | null {
  return isPair(pair) ? pair : null
}

export type VitalKey = 'health' | 'stamina' | 'hunger' | 'thirst' | 'bone'

export interface VitalLook {
  key: VitalKey
  label: string
  icon: IconName
  color: string
}

export const vitalLooks: readonly VitalLook[] = [
  { key: 'health', label: 'Máu', icon: 'heart', color: 'var(--vit-health)' },
  { key: 'stamina', label: 'Thể lực', icon: 'bolt', color: 'var(--vit-stamina)' },
  { key: 'hunger', label: 'Đói', icon: 'meat', color: 'var(--vit-hunger)' },
  { key: 'thirst', label: 'Khát', icon: 'drop', color: 'var(--vit-thirst)' },
  { key: 'bone', label: 'Xương', icon: 'bone', color: 'var(--vit-bone)' },
]

export const BROKEN_COLOR = 'var(--vit-broken)'
export const BROKEN_TEXT = 'var(--vit-broken-text)'

export interface HudItem {
  key: VitalKey | 'growth'
  p: number
  color: string
  icon: IconName
  label: string
  warn: boolean
}

export function boneBroken(me: PlayerLike): boolean {
  return isBoneBroken(me.vitals, me.injury?.fractured)
}

/** The five vital items: low ones (under 25%) and a broken bone warn. */
export function vitalItems(me: PlayerLike): HudItem[] {
  const broken = boneBroken(me)
  return vitalLooks.map(({ key, label, icon, color }) => {
    const p = fractionOf(me.vitals?.[key])
    const isBroken = key === 'bone' && broken
    return {
      key,
      p,
      label,
      color: isBroken ? BROKEN_COLOR : color,
      icon: isBroken ? 'fracture' : icon,
      warn: p < 0.25 || isBroken,
    }
  })
}

export function growthItem(me: PlayerLike): HudItem {
  const p = Math.min(1, Math.max(0, me.dino?.growth ?? 0))
  return { key: 'growth', p, color: 'var(--color-teal-hi)', icon: 'leaf', label: 'Trưởng thành', warn: false }
}

export function primeText(dino: PlayerLike['dino']): string {
  if (dino?.elder) return 'Elder'
  if (dino?.prime) return 'Prime'
  const n = dino?.primeObjectives ? Math.min(5, primeCount(dino.primeObjectives)) : 0
  return `Prime ${n}/5`
}

export const sexText = (sex: string | undefined) => (sex === 'M' ? 'Đực' : 'Cái')

/** The compass heading (0 = north, clockwise) of a game yaw. */
export function headingOf(yaw: number): number {
  return (((yaw + 90) % 360) + 360) % 360
}

const DIRECTIONS = ['N', 'NE', 'E', 'SE', 'S', 'SW', 'W', 'NW'] as const

export function directionOf(heading: number): string {
  return DIRECTIONS[Math.round(heading / 45) % 8]
}

/** The next shown angle: the pointer always turns the short way from the last one. */
export function unwrapAngle(last: number, next: number): number {
  const d = ((((next - last + 540) % 360) + 360) % 360) - 180
  return last + d
}

export function bleedText(injury: PlayerLike['injury']): string | null {
  const n = injury?.bleeding ?? 0
  if (!(n > 0)) return null
  return typeof injury?.bleedPct === 'number' ? `${Math.round(injury.bleedPct)}%` : `×${n}`
}

/** Shown in place of the live player in edit mode, in the menu and in previews. */
export const samplePlayer = {
  type: 'player',
  name: 'Mẫu',
  steamId: '0',
  online: true,
  dino: {
    class: 'Tyrannosaurus',
    growth: 0.82,
    elder: false,
    prime: true,
    sex: 'F',
    mutations: ['Cellular Regeneration', 'Hemomania'],
  },
  pos: { x: 0, y: 0, z: 0, yaw: 35, nx: 0.42, ny: 0.4 },
  vitals: { health: [1640, 2000], stamina: [62, 100], hunger: [78, 100], thirst: [41, 100], bone: [92, 100] },
  injury: { fractured: true, bleeding: 2 },
} as const satisfies PlayerLike & { type: string }

export const sampleFriend = {
  type: 'friend',
  name: 'Bạn',
  steamId: '1',
  online: true,
  dino: { class: 'Allosaurus', growth: 0.6 },
  pos: { x: 0, y: 0, z: 0, yaw: 200, nx: 0.437, ny: 0.394 },
} as const
