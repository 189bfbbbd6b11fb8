// The floating kill feed's rules: which kills stand, where the feed sits and
// from which side new entries come in.

import type { Offset } from '../ipc/types'
import type { KillMessage } from '../ipc/live.gen'
import type { Kept } from '../stores/live'

type Kill = Kept<KillMessage>

export const KILL_LIFE_MS = 8000
export const KILL_FADE_MS = 1500
export const KILLS_SHOWN = 5
export const FEED_W = 288
export const FEED_H = 64
const MARGIN = { left: 6, top: 12, right: 6, bottom: 6 }

/** Shown in edit mode while no real kill stands, so the player sees what they place. */
export function sampleKills(now: number): Kill[] {
  return [
    {
      type: 'kill',
      id: 'sample-1',
      t: now,
      at: now,
      cause: 'player',
      killer: { kind: 'player', name: 'Người chơi A', class: 'Tyrannosaurus' },
      victim: { kind: 'player', name: 'Người chơi B', class: 'Stegosaurus' },
      pos: null,
    },
    {
      type: 'kill',
      id: 'sample-2',
      t: now,
      at: now,
      cause: 'ai',
      killer: { kind: 'ai', class: 'Troodon' },
      victim: { kind: 'player', name: 'Người chơi C', class: 'Dryosaurus' },
      pos: null,
    },
  ]
}

export function standingKills(kills: readonly Kill[], now: number, edit: boolean): Kill[] {
  const shown = kills.filter((k) => now - k.at < KILL_LIFE_MS).slice(0, KILLS_SHOWN)
  return shown.length === 0 && edit ? sampleKills(now) : shown
}

/** Whether any kill line still stands at `now` (so the feed has something left to fade). */
export function killsStanding(kills: readonly Kill[], now: number): boolean {
  return standingKills(kills, now, false).length > 0
}

/** Upper bound first, then the lower one: in a window too small the top and left margins win. */
function clamp(v: number, lo: number, hi: number): number {
  return Math.max(lo, Math.min(v, hi))
}

/** Where the feed shows for a stored offset: its centre from the window's centre, its top from the window's top. */
export function clampFeedPos(pos: Offset, width: number, height: number, w = FEED_W, h = FEED_H): Offset {
  const left = clamp(width / 2 + pos.x - w / 2, MARGIN.left, width - w - MARGIN.right)
  return {
    x: Math.round(Math.round(left) - width / 2 + w / 2),
    y: Math.round(clamp(pos.y, MARGIN.top, height - h - MARGIN.bottom)),
  }
}

export type EnterFrom = 'left' | 'right' | 'top' | 'bottom'

export function enterFrom(shown: Offset, width: number, height: number): EnterFrom {
  const px = width / 2 + shown.x
  const py = shown.y + 40
  if (px < width / 3) return 'left'
  if (px > (width * 2) / 3) return 'right'
  return py < height / 2 ? 'top' : 'bottom'
}

export const enterOffset: Record<EnterFrom, string> = {
  left: 'translateX(-32px)',
  right: 'translateX(32px)',
  top: 'translateY(-12px)',
  bottom: 'translateY(12px)',
}

/** An entry fades out over its last 1.5 s, outside edit mode. */
export function isFading(kill: { at: number }, now: number, edit: boolean): boolean {
  return !edit && now - kill.at > KILL_LIFE_MS - KILL_FADE_MS
}

export function victimText(victim: unknown): string {
  const v = (typeof victim === 'object' && victim !== null ? victim : {}) as { name?: unknown; class?: unknown }
  if (typeof v.name === 'string' && v.name) return v.name
  if (typeof v.class === 'string' && v.class) return v.class
  return '?'
}
