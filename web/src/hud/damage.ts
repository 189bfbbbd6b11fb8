// Damage numbers without the canvas: which records to show, their kind and text, where they
// spawn, and how a number moves and fades over its life.

import type { DamageSettings } from '../ipc/types'
import { formatNumber } from '../lib/number'

export type DamageKind = 'normal' | 'crit' | 'bone' | 'fracture' | 'incoming' | 'bleed'

export interface DamageRecord {
  id?: unknown
  amount?: unknown
  source?: { steamId?: string } | null
  target?: { steamId?: string } | null
  crit?: boolean
  bone?: boolean
  fracture?: boolean
  bleed?: boolean
}

export const kindLooks: Record<DamageKind, { font: number; life: number }> = {
  normal: { font: 34, life: 1 },
  crit: { font: 50, life: 1.2 },
  bone: { font: 48, life: 1.1 },
  fracture: { font: 48, life: 1.2 },
  incoming: { font: 30, life: 1 },
  bleed: { font: 22, life: 0.9 },
}

export const MAX_NUMBERS = 20
/** Numbers born this close together in one direction stack instead of covering each other. */
export const STACK_MS = 300
const STACK_STEP = 28

export const defaultDamageSettings: DamageSettings = {
  enabled: true,
  incoming: true,
  scale: 1,
  outline: true,
  duration: 1,
  offset: 48,
  colors: { normal: '#efe6c6', crit: '#d9bb72', bone: '#ffffff', fracture: '#ffffff', incoming: '#ff6b5b' },
}

/** The kind of a hit as dealt; the first flag that is set wins. */
export function damageKind(r: DamageRecord): Exclude<DamageKind, 'incoming'> {
  if (r.bleed) return 'bleed'
  if (r.fracture) return 'fracture'
  if (r.bone) return 'bone'
  if (r.crit) return 'crit'
  return 'normal'
}

/**
 * 12.34 reads 12, 2.46 reads 2,5, 3.0 reads 3. Damage taken gets a hyphen-minus: it is drawn in
 * the game's font, where "-7" is what players know from the game itself.
 */
export function amountText(amount: number, taken: boolean): string {
  const r = Math.round(amount * 10) / 10
  const text = formatNumber(r >= 10 ? Math.round(r) : r, 1)
  return taken ? `-${text}` : text
}

export interface Spawn {
  amount: number
  kind: DamageKind
  down: boolean
}

/**
 * Remembers the records it has seen. The first pass shows nothing (no backlog); later passes give
 * what concerns the player among the new records, oldest first.
 */
export class DamageWatch {
  private seen: Set<unknown> | null = null

  next(records: readonly DamageRecord[], meId: string | null | undefined, enabled: boolean, incoming: boolean): Spawn[] {
    const first = this.seen === null
    const seen = this.seen ?? new Set()
    const fresh = first ? [] : records.filter((r) => !seen.has(r.id))
    // Kept also while disabled, so nothing is replayed when the numbers are switched on again.
    this.seen = new Set(records.map((r) => r.id))
    if (!enabled || !meId) return []
    const out: Spawn[] = []
    for (const r of [...fresh].reverse()) {
      const amount = typeof r.amount === 'number' ? r.amount : 0
      if (!(amount > 0)) continue
      const kind = damageKind(r)
      if (r.source?.steamId === meId) out.push({ amount, kind, down: false })
      else if (incoming && r.target?.steamId === meId) out.push({ amount, kind: kind === 'bleed' ? 'bleed' : 'incoming', down: true })
    }
    return out
  }
}

export interface Floating {
  text: string
  kind: DamageKind
  down: boolean
  /** Monotonic ms. */
  born: number
  x: number
  y: number
  /** Seconds. */
  life: number
}

export interface SpawnFrame {
  width: number
  height: number
  /** The HUD scale. */
  s: number
  preview: boolean
}

/** The stagger of the next number: numbers of one direction born within 300 ms stack upwards, four high. */
export function staggerOf(live: readonly Floating[], down: boolean, now: number, scale: number): number {
  const n = live.filter((f) => f.down === down && now - f.born < STACK_MS).length
  return (n % 4) * STACK_STEP * scale
}

/** A new floating number; `random` gives values in [0, 1). */
export function spawnNumber(
  live: readonly Floating[],
  spawn: Spawn,
  opts: DamageSettings,
  frame: SpawnFrame,
  now: number,
  random: () => number,
): Floating {
  const { width: W, height: H, s, preview } = frame
  const stagger = staggerOf(live, spawn.down, now, opts.scale)
  let x: number
  let y: number
  if (spawn.down) {
    x = W / 2 + (70 + random() * 30) * s
    y = preview ? H / 2 - 10 * s : H / 2 + (70 + stagger) * s
  } else {
    x = W / 2 + (random() * 50 - 25) * s
    y = preview ? H / 2 + 30 * s - stagger * s : H / 2 - (opts.offset + stagger) * s
  }
  return {
    text: amountText(spawn.amount, spawn.down),
    kind: spawn.kind,
    down: spawn.down,
    born: now,
    x,
    y,
    life: kindLooks[spawn.kind].life * opts.duration,
  }
}

/** Adds a number, dropping the oldest beyond the cap. */
export function withNumber<T extends Floating>(live: readonly T[], f: T): T[] {
  const next = [...live, f]
  return next.length > MAX_NUMBERS ? next.slice(next.length - MAX_NUMBERS) : next
}

export interface Motion {
  alpha: number
  pop: number
  dx: number
  dy: number
}

/** Where a number is `t` seconds into its life of `life` seconds. */
export function motionAt(t: number, life: number, kind: DamageKind, down: boolean): Motion {
  const alpha = t > 0.7 * life ? Math.max(0, (life - t) / (0.3 * life)) : 1
  const pop = t < 0.1 ? 1.4 - 0.4 * (t / 0.1) : 1
  const dx = kind === 'crit' && t < 0.25 ? 4 * Math.sin(70 * t) * (1 - t / 0.25) : 0
  const dy = down ? 36 * t : -60 * t
  return { alpha, pop, dx, dy }
}

/** A rectangle in CSS px: left, top, right, bottom. */
export type Box = [number, number, number, number]

/** Crack halves' sideways gap, as drawn: at least 2 px. */
export const crackGap = (font: number) => Math.max(2, (3.6 * font) / 69)

/**
 * Everything a number draws at `t` s into its life, given its text's `width` at font size `font`
 * and the HUD scale `s`: the text with its outline and shadow, the cracked halves apart and the
 * fractured halves falling and turning. Generous by a few pixels, never short.
 */
export function numberBox(f: Floating, t: number, width: number, font: number, s: number): Box {
  const m = motionAt(t, f.life, f.kind, f.down)
  const cx = f.x + m.dx * s
  const cy = f.y + m.dy * s
  const S = 0.8 * font
  let side = width / 2
  let up = S
  let down = S
  if (f.kind === 'bone' || f.kind === 'fracture') {
    side += crackGap(font)
    up += s
    down += s
  }
  if (f.kind === 'fracture' && t >= 0.32) {
    // Each half turns about the number's centre, so it reaches as far as its far corner.
    const e = t - 0.32
    const reach = Math.hypot(side, S)
    side = 45 * e * s + reach
    up = reach
    down = 420 * e * e * s + reach
  }
  // The outline, the shadow (blur and drop) and the edge's smoothing.
  const pad = 0.05 * font + 12 * s + 2
  return [cx - side * m.pop - pad, cy - up * m.pop - pad, cx + side * m.pop + pad, cy + down * m.pop + pad]
}

/** Where a number reaches over its whole life: every motion runs one way, so its ends bound it. */
export function lifeBox(f: Floating, width: number, font: number, s: number): Box {
  const shake = f.kind === 'crit' ? 4 * s : 0
  const [a, b, c] = [0, 0.32, f.life].map((t) => numberBox(f, t, width, font, s))
  const box = union(union(a, b), c)
  return [box[0] - shake, box[1], box[2] + shake, box[3]]
}

export function union(a: Box, b: Box): Box {
  return [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])]
}

export function contains(outer: Box, inner: Box): boolean {
  return outer[0] <= inner[0] && outer[1] <= inner[1] && outer[2] >= inner[2] && outer[3] >= inner[3]
}

/** `box` grown to whole pixels and cut to `bounds`; null when nothing of it is left. */
export function pixelBox(box: Box, bounds: Box): Box | null {
  const out: Box = [
    Math.max(bounds[0], Math.floor(box[0])),
    Math.max(bounds[1], Math.floor(box[1])),
    Math.min(bounds[2], Math.ceil(box[2])),
    Math.min(bounds[3], Math.ceil(box[3])),
  ]
  return out[2] > out[0] && out[3] > out[1] ? out : null
}
