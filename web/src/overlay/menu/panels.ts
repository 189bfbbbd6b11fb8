// The in-game menu's panels: which exist, what the player left open, pinned
// and moved (kept in the browser's storage), and where a panel goes.

import type { IconName } from '../../lib/icons'
import type { Box } from '../../hud/placement'

export type PanelId = 'dino' | 'hud' | 'garage' | 'skin' | 'kills' | 'voice' | 'overlay'
export type MenuMode = 'simple' | 'detail'

export interface PanelInfo {
  id: PanelId
  title: string
  icon: IconName
  /** Height in simple mode; none sizes to the content. */
  height: number | null
}

export const PANELS: readonly PanelInfo[] = [
  { id: 'dino', title: 'Khủng long của tôi', icon: 'paw', height: 560 },
  { id: 'hud', title: 'HUD', icon: 'gauge', height: null },
  { id: 'garage', title: 'Garage', icon: 'garage', height: 440 },
  { id: 'skin', title: 'Chỉnh skin', icon: 'palette', height: 560 },
  { id: 'kills', title: 'Kill feed', icon: 'skull', height: 300 },
  { id: 'voice', title: 'Voice', icon: 'mic', height: null },
  { id: 'overlay', title: 'Hiển thị', icon: 'sliders', height: null },
]

export const PINNABLE: ReadonlySet<PanelId> = new Set(['kills', 'voice', 'garage'])
export const PANELS_KEY = 'orvane.overlay.panels'

export const PANEL_W = 500
export const GAP = 16
export const TOP = 84
export const COLUMN_STEP = PANEL_W + GAP

export interface PanelState {
  mode: MenuMode
  open: PanelId[]
  pinned: PanelId[]
  moved: PanelId[]
  pos: Partial<Record<PanelId, { x: number; y: number }>>
  slots: (PanelId | null)[]
}

export const emptyPanelState = (): PanelState => ({ mode: 'detail', open: [], pinned: [], moved: [], pos: {}, slots: [null] })

const known = new Set<string>(PANELS.map((p) => p.id))
const isId = (v: unknown): v is PanelId => typeof v === 'string' && known.has(v)
const ids = (v: unknown): PanelId[] => (Array.isArray(v) ? [...new Set(v.filter(isId))] : [])

/** Reads the stored state; anything unreadable opens in detail mode with nothing open. */
export function readPanelState(text: string | null | undefined): PanelState {
  let raw: unknown
  try {
    raw = text ? JSON.parse(text) : null
  } catch {
    raw = null
  }
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return emptyPanelState()
  const r = raw as Record<string, unknown>
  const pos: PanelState['pos'] = {}
  if (typeof r.pos === 'object' && r.pos !== null) {
    for (const [id, p] of Object.entries(r.pos as Record<string, unknown>)) {
      const q = p as { x?: unknown; y?: unknown } | null
      if (isId(id) && q && typeof q.x === 'number' && typeof q.y === 'number') pos[id] = { x: q.x, y: q.y }
    }
  }
  const slot = Array.isArray(r.slots) && isId(r.slots[0]) ? r.slots[0] : null
  return {
    // Older stored states, without the version, open in detail mode.
    mode: r.modeV === 2 && r.mode === 'simple' ? 'simple' : 'detail',
    open: ids(r.open),
    pinned: ids(r.pinned).filter((id) => PINNABLE.has(id)),
    moved: ids(r.moved),
    pos,
    slots: [slot],
  }
}

export function writePanelState(state: PanelState): string {
  return JSON.stringify({ ...state, modeV: 2 })
}

export function defaultPosition(index: number): { x: number; y: number } {
  return { x: 16 + (index % 3) * COLUMN_STEP, y: TOP }
}

/** Keeps a simple panel in the window; in a window too small the top-left bound wins. */
export function clampPanel(p: { x: number; y: number }, width: number, height: number): { x: number; y: number } {
  return {
    x: Math.round(Math.max(8, Math.min(p.x, width - PANEL_W - 8))),
    y: Math.round(Math.max(TOP, Math.min(p.y, height - 56))),
  }
}

const apart = (a: Box, b: Box, gap: number) =>
  a.x + a.w + gap <= b.x || b.x + b.w + gap <= a.x || a.y + a.h + gap <= b.y || b.y + b.h + gap <= a.y

/**
 * Where a newly opened panel goes: the first place, column by column from the
 * left and from the top down, where it fits the window and keeps 16 px from
 * every obstacle (other panels and the blocks on screen).
 */
export function autoPosition(index: number, h: number, obstacles: readonly Box[], width: number, height: number): { x: number; y: number } {
  const tall = Math.min(h, height - TOP - GAP)
  for (let x = 16; x + PANEL_W <= width - 16; x += COLUMN_STEP) {
    const inColumn = obstacles.filter((o) => o.x < x + PANEL_W && o.x + o.w > x)
    const tops = [TOP, ...inColumn.map((o) => o.y + o.h + GAP).filter((y) => y >= TOP)].sort((a, b) => a - b)
    for (const y of tops) {
      const box = { x, y, w: PANEL_W, h: tall }
      if (y + tall <= height - 8 && obstacles.every((o) => apart(box, o, GAP))) return { x, y }
    }
  }
  return clampPanel({ x: 32 + 40 * index, y: TOP + 12 + 40 * index }, width, height)
}

export function detailWidth(width: number): number {
  return Math.min(760, width - 48)
}

/** The detail frame is never made lower than this to keep clear of anything. */
export const DETAIL_MIN_H = 240

export function detailHeightLimit(height: number): number {
  return Math.max(DETAIL_MIN_H, Math.min(720, height - 2 * TOP))
}

/** The detail frame's height before its panel has measured its content. */
export const DETAIL_UNMEASURED_H = 360
/** A detail panel's height round its content: the 44 px header, 20 px padding above and below, and the border. */
export const DETAIL_CHROME_H = 44 + 40 + 2

/** The room the detail frame leaves beside a block over the game. */
export const FRAME_GAP = 14
/** The detail frame narrows to keep clear of the blocks beside it, never below this. */
export const FRAME_MIN_W = 560
/** The least room the frame keeps from the window's bottom edge once it stands below a block. */
export const FRAME_EDGE = 24

/** A block over the game as drawn, in window pixels. */
export interface BlockEdges {
  left: number
  right: number
  top: number
  bottom: number
}

/**
 * The detail mode's one frame, centred: as tall as its panel's content, up to the limit. It keeps
 * FRAME_GAP from the blocks over the game (`beside`, as drawn): it narrows to keep clear of those
 * wholly on either side of the middle (in a 1280 px window at full width it would cover the edge
 * of the minimap in its corner); where it cannot narrow enough (a window narrower than it is
 * tall, a game in a half-screen tile), it stands below the blocks in the window's upper half and
 * above those in its lower half, as tall as the room between them allows, its panel scrolling.
 * Only where that room is less than the least height does it cover them.
 */
export function detailFrame(width: number, height: number, measured: number | undefined, beside: readonly BlockEdges[] = []): Box {
  let w = detailWidth(width)
  const middle = width / 2
  for (const b of beside) {
    const room = b.right <= middle ? middle - b.right - FRAME_GAP : b.left >= middle ? b.left - middle - FRAME_GAP : Infinity
    if (2 * room < w && 2 * room >= FRAME_MIN_W) w = Math.floor(2 * room)
  }
  const x = (width - w) / 2
  const limit = detailHeightLimit(height)
  let h = Math.min(limit, measured ?? DETAIL_UNMEASURED_H)
  let y = (height - h) / 2
  let top = TOP
  let bottom = height - FRAME_EDGE
  for (const b of beside) {
    if (b.right <= x - FRAME_GAP || b.left >= x + w + FRAME_GAP || b.bottom <= b.top) continue
    if (b.top + b.bottom < height) top = Math.max(top, b.bottom + FRAME_GAP)
    else bottom = Math.min(bottom, b.top - FRAME_GAP)
  }
  if (y < top || y + h > bottom) {
    if (bottom - top < Math.min(h, DETAIL_MIN_H)) return { x, y, w, h }
    h = Math.min(h, bottom - top)
    y = Math.min(Math.max(top, (height - h) / 2), bottom - h)
  }
  return { x, y, w, h }
}
