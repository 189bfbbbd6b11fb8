// One frame of a map canvas: textures, zones and their labels, AI zones,
// routes, the other players and the player's own marker. Coordinates are CSS
// pixels of the square; the caller has scaled the context by the pixel ratio.

import { mapData, metersToUnits, pickTile, type MapPoint, type Route } from './model'
import type { Tracker } from './tween'
import { edgeOut, toScreen, type MapShape, type MapView } from './view'
import { boxesOverlap, placeLabels, type Box, type DrawableZone } from './zones'

export const COLORS = {
  background: '#101d18',
  ownRoute: '#ec7a5c',
  party: '#a6d672',
  friend: '#45a89a',
  clan: '#b9a2f5',
  dark: '#0f1d18',
  light: '#efe6c6',
  amber: '#d9bb72',
  arrow: '#f6f0da',
  aiDot: '#f05c4c',
} as const

const ZONE_STYLES: Record<string, [string, string]> = {
  sanctuary: ['rgba(66,221,177,0.91)', 'rgba(66,221,177,0.26)'],
  migration: ['rgba(255,169,31,0.91)', 'rgba(255,169,31,0.26)'],
  patrol: ['rgba(167,139,250,0.91)', 'rgba(167,139,250,0.26)'],
  mmz: ['rgba(255,107,91,0.95)', 'rgba(255,107,91,0.28)'],
}
const OTHER_ZONE: [string, string] = ['rgba(184,168,216,0.91)', 'rgba(184,168,216,0.26)']

export const LABEL_FONT_FAMILY = '"Be Vietnam Pro", system-ui, sans-serif'
const LABEL_FADE_MS = 180
const LABEL_STEP_CAP_MS = 50

export type MarkerStyle = 'arrow' | 'triangle' | 'dot'

export interface MapPerson {
  steamId?: string
  name?: string
  online?: boolean
  pos?: { nx: number; ny: number; yaw: number } | null
  leader?: boolean
  color?: string | null
}

export interface MapAiZone {
  nx: number
  ny: number
  radiusM: number
  name?: string
}

export interface MapParty {
  route: Route
  next: number
  mates: MapPerson[]
}

export interface PaintInput {
  view: MapView
  /** Device pixels per CSS pixel. */
  ratio: number
  shape: MapShape
  tracker: Tracker
  zones: boolean
  showFriends: boolean
  friends: readonly MapPerson[]
  clan: readonly MapPerson[]
  party: MapParty | null
  route: Route
  next: number
  aiZones: readonly MapAiZone[]
  dot: number
  marker: MarkerStyle
  hover: MapPoint | null
  /** The compass letters stand over the map's edges. */
  letters?: boolean
}

/** What a canvas keeps between frames for its labels. */
export interface LabelState {
  alpha: Map<string, number>
  widths: Map<string, number>
  lastPass: number
}

export function newLabelState(): LabelState {
  return { alpha: new Map(), widths: new Map(), lastPass: -Infinity }
}

/** Where the page draws over the canvas: the compass letters at its edges and the route chip near its bottom. */
export function coverBoxes(size: number, shape: MapShape, letters: boolean, chip: boolean): Box[] {
  const out: Box[] = []
  if (letters) {
    const f = Math.max(11, Math.round(size / 55))
    const v = shape === 'hex' ? 12 : 6
    const side = shape === 'hex' ? size * 0.1 : 6
    const half = f / 2 + 3
    out.push([size / 2 - half, v - 2, size / 2 + half, v + f + 2])
    out.push([size / 2 - half, size - v - f - 2, size / 2 + half, size - v + 2])
    out.push([side - 2, size / 2 - half, side + f + 2, size / 2 + half])
    out.push([size - side - f - 2, size / 2 - half, size - side + 2, size / 2 + half])
  }
  // The chip is centred 24 px above the bottom edge; its text runs to some 200 px at most.
  if (chip) out.push([size / 2 - 105, size - 24 - 24, size / 2 + 105, size - 24])
  return out
}
type Ctx = CanvasRenderingContext2D

const outside = (x: number, y: number, size: number, margin: number) =>
  x < -margin || y < -margin || x > size + margin || y > size + margin

/** A closed polygon with each corner rounded by its own radius (0 for a sharp corner). */
export function roundedPolygon(ctx: Ctx, pts: readonly (readonly [number, number])[], radii: readonly number[]): void {
  const n = pts.length
  const mid = (i: number): [number, number] => {
    const a = pts[i % n]
    const b = pts[(i + 1) % n]
    return [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2]
  }
  const [sx, sy] = mid(n - 1)
  ctx.beginPath()
  ctx.moveTo(sx, sy)
  for (let i = 0; i < n; i++) {
    const [mx, my] = mid(i)
    if (radii[i] > 0) {
      ctx.arcTo(pts[i][0], pts[i][1], mx, my, radii[i])
    } else {
      ctx.lineTo(pts[i][0], pts[i][1])
    }
    ctx.lineTo(mx, my)
  }
  ctx.closePath()
}

function pill(ctx: Ctx, x: number, y: number, w: number, h: number, r: number, fill: string): void {
  ctx.beginPath()
  ctx.roundRect(x, y, w, h, r)
  ctx.fillStyle = fill
  ctx.fill()
}

function disc(ctx: Ctx, x: number, y: number, r: number): void {
  ctx.beginPath()
  ctx.arc(x, y, r, 0, Math.PI * 2)
}

function drawTextures(ctx: Ctx, view: MapView, ratio: number): void {
  const half = 0.5 / view.zoom
  const drawn = view.k * ratio
  const layers: [typeof mapData.base, number][] = [
    [mapData.base, 1],
    [mapData.water, 0.8],
  ]
  for (const [levels, alpha] of layers) {
    const tile = pickTile(levels, drawn) as unknown as (CanvasImageSource & { width: number; height: number }) | undefined
    if (!tile) continue
    ctx.globalAlpha = alpha
    ctx.drawImage(
      tile,
      (view.cx - half) * tile.width,
      (view.cy - half) * tile.height,
      2 * half * tile.width,
      2 * half * tile.height,
      0,
      0,
      view.size,
      view.size,
    )
  }
  ctx.globalAlpha = 1
}

// Each zone's bounds on the map, [left, top, right, bottom], worked out once per catalogue.
const zoneBounds = new WeakMap<DrawableZone, readonly [number, number, number, number]>()

function boundsOf(zone: DrawableZone): readonly [number, number, number, number] {
  let bounds = zoneBounds.get(zone)
  if (!bounds) {
    const xs = zone.pts.map(([x]) => x)
    const ys = zone.pts.map(([, y]) => y)
    bounds = [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)]
    zoneBounds.set(zone, bounds)
  }
  return bounds
}

function drawZones(ctx: Ctx, view: MapView): void {
  ctx.lineWidth = 2
  ctx.lineJoin = 'round'
  // A zone wholly beyond the square and its outline's reach draws nothing: it is not drawn at all.
  const reach = (view.size / 2 + 2) / view.k
  for (const zone of mapData.zones) {
    if (zone.pts.length === 0) continue
    const [left, top, right, bottom] = boundsOf(zone)
    if (right < view.cx - reach || left > view.cx + reach || bottom < view.cy - reach || top > view.cy + reach) continue
    const [stroke, fill] = ZONE_STYLES[zone.kind] ?? OTHER_ZONE
    ctx.beginPath()
    for (const [x, y] of zone.pts) {
      const [sx, sy] = toScreen(view, x, y)
      ctx.lineTo(sx, sy)
    }
    ctx.closePath()
    ctx.fillStyle = fill
    ctx.fill()
    ctx.strokeStyle = stroke
    ctx.stroke()
  }
}

function routeObstacles(view: MapView, route: Route, into: Box[]): void {
  route.forEach((p, i) => {
    const [x, y] = toScreen(view, p.x, p.y)
    into.push(i === route.length - 1 ? [x - 5, y - 24, x + 16, y + 5] : [x - 9, y - 9, x + 9, y + 9])
  })
}

/** Draws the zone labels; answers whether any is still fading. */
function drawLabels(ctx: Ctx, view: MapView, state: LabelState, obstacles: Box[], now: number): boolean {
  const { size } = view
  const fontSize = size >= 500 ? 12 : 11
  const h = fontSize + 7
  ctx.font = `600 ${fontSize}px ${LABEL_FONT_FAMILY}`
  const widthOf = (name: string) => {
    const key = `${fontSize}|${name}`
    let w = state.widths.get(key)
    if (w === undefined) {
      w = ctx.measureText(name).width + 12
      state.widths.set(key, w)
    }
    return w
  }
  const step = Math.min(LABEL_STEP_CAP_MS, Math.max(0, now - state.lastPass)) / LABEL_FADE_MS
  state.lastPass = now
  // A label under something drawn over the map is dropped, not drawn faintly beneath it.
  const placed = placeLabels(
    mapData.labels,
    { sx: (x) => toScreen(view, x, 0)[0], sy: (y) => toScreen(view, 0, y)[1], h },
    widthOf,
    { blocked: obstacles, size },
  )
  let fading = false
  ctx.textAlign = 'center'
  ctx.textBaseline = 'middle'
  for (const label of placed) {
    const target = label.show ? 1 : 0
    const known = state.alpha.get(label.key)
    const alpha =
      known === undefined ? target : known < target ? Math.min(target, known + step) : Math.max(target, known - step)
    state.alpha.set(label.key, alpha)
    if (alpha !== target) fading = true
    const { sx, sy, w } = label
    if (alpha === 0 || sx + w / 2 < 0 || sx - w / 2 > size || sy + h < 0 || sy - h > size) continue
    ctx.globalAlpha = alpha
    pill(ctx, sx - w / 2, sy - h / 2, w, h, h / 2, 'rgba(15,29,24,0.72)')
    ctx.fillStyle = COLORS.light
    ctx.fillText(label.name, sx, sy + 0.5)
  }
  ctx.globalAlpha = 1
  return fading
}

/** An AI zone as drawn: its circle, and its name tag's centre line (null when the tag is dropped). */
export interface AiZoneMark {
  zone: MapAiZone
  x: number
  y: number
  r: number
  /** The tag's width. */
  w: number
  tagY: number | null
}

const AI_TAG_H = 18

/** The box of an AI zone's name tag centred at x on the line y. */
const aiTagBox = (x: number, y: number, w: number): Box => [x - w / 2, y - AI_TAG_H / 2, x + w / 2, y + AI_TAG_H / 2]

/**
 * The AI zones on the canvas with their name tags placed: above the circle, else below it when
 * something drawn over the map (the player, a name tag, a route, another zone's tag) stands above,
 * else dropped, the circle alone marking the zone. Shown tags join `blocked`, so the zone labels
 * placed after them keep clear of them.
 */
export function placeAiZones(view: MapView, zones: readonly MapAiZone[], widthOf: (name: string) => number, blocked: Box[]): AiZoneMark[] {
  const { size } = view
  const out: AiZoneMark[] = []
  for (const zone of zones) {
    const [x, y] = toScreen(view, zone.nx, zone.ny)
    const r = Math.max(4, metersToUnits(zone.radiusM) * view.k)
    if (x + r < -40 || x - r > size + 40 || y + r < -40 || y - r > size + 40) continue
    const w = widthOf(zone.name ?? '')
    const above = Math.max(10, y - r - 12)
    const below = Math.min(size - 10, y + r + 12)
    const tagY = [above, below].find((ty) => !blocked.some((b) => boxesOverlap(aiTagBox(x, ty, w), b))) ?? null
    if (tagY !== null) blocked.push(aiTagBox(x, tagY, w))
    out.push({ zone, x, y, r, w, tagY })
  }
  return out
}

const aiFont = (size: number) => `700 ${size >= 500 ? 12 : 11}px ${LABEL_FONT_FAMILY}`

function drawAiZones(ctx: Ctx, marks: readonly AiZoneMark[]): void {
  for (const { zone, x, y, r, w, tagY } of marks) {
    disc(ctx, x, y, r)
    ctx.fillStyle = 'rgba(226,72,58,0.2)'
    ctx.fill()
    ctx.strokeStyle = 'rgba(240,92,76,0.9)'
    ctx.lineWidth = 2
    ctx.stroke()
    if (tagY === null) continue
    const left = x - w / 2
    pill(ctx, left, tagY - AI_TAG_H / 2, w, AI_TAG_H, AI_TAG_H / 2, 'rgba(15,29,24,0.86)')
    disc(ctx, left + 9, tagY, 3.5)
    ctx.fillStyle = COLORS.aiDot
    ctx.fill()
    ctx.fillStyle = COLORS.light
    ctx.textAlign = 'left'
    ctx.textBaseline = 'middle'
    ctx.fillText(zone.name ?? '', left + 17, tagY + 0.5)
  }
}

function drawFlag(ctx: Ctx, x: number, y: number, color: string): void {
  ctx.lineCap = 'round'
  for (const [style, width] of [
    [COLORS.dark, 4],
    [COLORS.light, 2],
  ] as const) {
    ctx.beginPath()
    ctx.moveTo(x, y)
    ctx.lineTo(x, y - 20)
    ctx.strokeStyle = style
    ctx.lineWidth = width
    ctx.stroke()
  }
  roundedPolygon(ctx, [[x + 1, y - 21], [x + 14, y - 16], [x + 1, y - 10]], [1, 1.5, 1])
  ctx.fillStyle = color
  ctx.fill()
  ctx.strokeStyle = COLORS.dark
  ctx.lineWidth = 1.5
  ctx.stroke()
  disc(ctx, x, y, 3)
  ctx.fillStyle = COLORS.light
  ctx.fill()
  ctx.stroke()
}

function drawRoute(
  ctx: Ctx,
  input: PaintInput,
  route: Route,
  next: number,
  color: string,
  dimmed: boolean,
): void {
  if (route.length === 0) return
  const { view, shape, tracker } = input
  const { size } = view
  const target = Math.min(Math.max(0, next), route.length - 1)
  const screen = route.map((p) => toScreen(view, p.x, p.y))
  const [tx, ty] = screen[target]
  const dx = tx - size / 2
  const dy = ty - size / 2
  const out = edgeOut(dx, dy, size, shape)
  const clamped: [number, number] = out > 1 ? [size / 2 + dx / out, size / 2 + dy / out] : [tx, ty]
  const me = tracker.get('me')

  ctx.save()
  ctx.setLineDash([5, 5])
  ctx.lineCap = 'round'
  ctx.lineJoin = 'round'
  const ahead = () => {
    ctx.beginPath()
    if (me) {
      const [mx, my] = toScreen(view, me.x, me.y)
      ctx.moveTo(mx, my)
      ctx.lineTo(clamped[0], clamped[1])
    }
    ctx.moveTo(tx, ty)
    for (let i = target + 1; i < screen.length; i++) ctx.lineTo(screen[i][0], screen[i][1])
  }
  ahead()
  ctx.strokeStyle = COLORS.dark
  ctx.lineWidth = 4.5
  ctx.globalAlpha = dimmed ? 0.45 : 0.7
  ctx.stroke()
  ctx.strokeStyle = color
  ctx.lineWidth = 2
  ctx.globalAlpha = dimmed ? 0.65 : 1
  ctx.stroke()
  if (target > 0) {
    ctx.beginPath()
    ctx.moveTo(screen[0][0], screen[0][1])
    for (let i = 1; i <= target; i++) ctx.lineTo(screen[i][0], screen[i][1])
    ctx.globalAlpha = 0.3
    ctx.stroke()
  }
  ctx.restore()

  ctx.font = '800 10px system-ui'
  ctx.textAlign = 'center'
  ctx.textBaseline = 'middle'
  screen.forEach(([x, y], i) => {
    if (outside(x, y, size, 24)) return
    ctx.globalAlpha = i < target ? 0.45 : 1
    if (i === screen.length - 1) {
      drawFlag(ctx, x, y, color)
      if (screen.length > 1) {
        ctx.fillStyle = COLORS.dark
        ctx.fillText(String(i + 1), x + 6, y - 15.5)
      }
    } else {
      disc(ctx, x, y, 7.5)
      ctx.fillStyle = color
      ctx.fill()
      ctx.strokeStyle = COLORS.dark
      ctx.lineWidth = 2
      ctx.stroke()
      ctx.fillStyle = COLORS.dark
      ctx.fillText(String(i + 1), x, y + 0.5)
    }
  })
  ctx.globalAlpha = 1

  if (out > 1) {
    ctx.save()
    ctx.translate(clamped[0], clamped[1])
    ctx.rotate(Math.atan2(dy, dx))
    ctx.beginPath()
    ctx.moveTo(8, 0)
    ctx.lineTo(-6, -7)
    ctx.lineTo(-3, 0)
    ctx.lineTo(-6, 7)
    ctx.closePath()
    ctx.fillStyle = color
    ctx.fill()
    ctx.strokeStyle = COLORS.dark
    ctx.lineWidth = 2
    ctx.stroke()
    ctx.restore()
  }
}

const FRIEND_FONT = '600 11px system-ui'

/** A friend's name pill, above their marker at (x, y), for a name `textWidth` wide. */
export const friendTag = (x: number, y: number, textWidth: number): Box => [x - textWidth / 2 - 4, y - 21, x + textWidth / 2 + 4, y - 7]

/** The friends on the canvas: every tracked key but the player's own and the mates'. */
function friendMarks(input: PaintInput): { x: number; y: number; name: string }[] {
  const { view, tracker } = input
  if (!input.showFriends) return []
  const names = new Map(input.friends.map((f) => [f.steamId, f.name ?? '']))
  const out: { x: number; y: number; name: string }[] = []
  for (const [key, t] of tracker.markers) {
    if (key === 'me' || key.startsWith('m:') || key.startsWith('c:')) continue
    const [x, y] = toScreen(view, t.cur.x, t.cur.y)
    if (!outside(x, y, view.size, 20)) out.push({ x, y, name: names.get(key) ?? '' })
  }
  return out
}

function drawFriends(ctx: Ctx, input: PaintInput): void {
  ctx.font = FRIEND_FONT
  ctx.textAlign = 'center'
  ctx.textBaseline = 'middle'
  for (const { x, y, name } of friendMarks(input)) {
    disc(ctx, x, y, 4)
    ctx.fillStyle = COLORS.friend
    ctx.fill()
    ctx.strokeStyle = COLORS.light
    ctx.lineWidth = 1.5
    ctx.stroke()
    const [left, top, right] = friendTag(x, y, ctx.measureText(name).width)
    pill(ctx, left, top, right - left, 14, 5, 'rgba(15,29,24,0.85)')
    ctx.fillStyle = COLORS.light
    ctx.fillText(name, x, y - 14)
  }
}

/** Screen positions of the tracked people of a list, by their key prefix. */
function placed(input: PaintInput, people: readonly MapPerson[], prefix: string) {
  const out: { person: MapPerson; x: number; y: number }[] = []
  for (const person of people) {
    const t = input.tracker.get(prefix + person.steamId)
    if (!t) continue
    const [x, y] = toScreen(input.view, t.x, t.y)
    if (!outside(x, y, input.view.size, 20)) out.push({ person, x, y })
  }
  return out
}

function drawClan(ctx: Ctx, input: PaintInput): void {
  for (const { person, x, y } of placed(input, input.clan, 'c:')) {
    disc(ctx, x, y, 4)
    ctx.fillStyle = COLORS.dark
    ctx.fill()
    ctx.strokeStyle = person.color || COLORS.clan
    ctx.lineWidth = 2.6
    ctx.stroke()
    disc(ctx, x, y, 5.6)
    ctx.strokeStyle = 'rgba(15,29,24,0.85)'
    ctx.lineWidth = 1
    ctx.stroke()
  }
}

function drawParty(ctx: Ctx, input: PaintInput): void {
  if (!input.party) return
  for (const { person, x, y } of placed(input, input.party.mates, 'm:')) {
    disc(ctx, x, y, 5)
    ctx.fillStyle = COLORS.party
    ctx.fill()
    ctx.strokeStyle = person.leader ? COLORS.amber : COLORS.dark
    ctx.lineWidth = 2
    ctx.stroke()
    if (!person.leader) continue
    disc(ctx, x, y, 7.5)
    ctx.strokeStyle = COLORS.dark
    ctx.lineWidth = 1.5
    ctx.stroke()
    const cy = y - 13
    ctx.beginPath()
    for (const [px, py] of [[-5.5, 2], [-6, -4], [-2.5, -1], [0, -5.5], [2.5, -1], [6, -4], [5.5, 2]]) {
      ctx.lineTo(x + px, cy + py)
    }
    ctx.closePath()
    ctx.fillStyle = COLORS.amber
    ctx.fill()
    ctx.lineJoin = 'round'
    ctx.stroke()
  }
}

function drawOwnMarker(ctx: Ctx, input: PaintInput): void {
  const me = input.tracker.get('me')
  if (!me) return
  const [x, y] = toScreen(input.view, me.x, me.y)
  ctx.save()
  ctx.translate(x, y)
  ctx.scale(input.dot, input.dot)
  ctx.rotate(((me.angle + 90) * Math.PI) / 180)
  ctx.lineJoin = 'round'
  ctx.strokeStyle = COLORS.dark
  if (input.marker === 'dot') {
    disc(ctx, 0, 0, 4.5)
    ctx.fillStyle = COLORS.amber
    ctx.fill()
    ctx.lineWidth = 1.5
    ctx.stroke()
    roundedPolygon(ctx, [[0, -11], [3, -5], [0, -6.5], [-3, -5]], [0, 0, 0, 0])
    ctx.fillStyle = COLORS.light
    ctx.fill()
    ctx.lineWidth = 1
    ctx.stroke()
    ctx.restore()
    return
  }
  const glow = ctx.createRadialGradient(0, 0, 0, 0, 0, 15)
  glow.addColorStop(0, 'rgba(239,230,198,0.42)')
  glow.addColorStop(1, 'rgba(239,230,198,0)')
  disc(ctx, 0, 0, 15)
  ctx.fillStyle = glow
  ctx.fill()
  ctx.shadowColor = 'rgba(0,0,0,0.65)'
  ctx.shadowBlur = 4
  if (input.marker === 'triangle') {
    roundedPolygon(ctx, [[0, -11], [7.5, 7.5], [-7.5, 7.5]], [2, 2, 2])
    ctx.fillStyle = COLORS.amber
    ctx.fill()
    ctx.lineWidth = 2.4
    ctx.stroke()
  } else {
    roundedPolygon(ctx, [[0, -11], [8, 9], [0, 4.5], [-8, 9]], [1.6, 1.8, 0, 1.8])
    ctx.fillStyle = COLORS.arrow
    ctx.fill()
    ctx.lineWidth = 2.6
    ctx.stroke()
    ctx.shadowColor = 'transparent'
    ctx.shadowBlur = 0
    roundedPolygon(ctx, [[0, -6], [3.6, 3.2], [0, 1.4], [-3.6, 3.2]], [0.8, 0.8, 0, 0.8])
    ctx.fillStyle = COLORS.amber
    ctx.fill()
  }
  ctx.restore()
}

function drawTooltip(ctx: Ctx, input: PaintInput): void {
  const hover = input.hover
  if (!hover) return
  let found: { name: string; x: number; y: number } | null = null
  const lists = [placed(input, input.clan, 'c:'), input.party ? placed(input, input.party.mates, 'm:') : []]
  for (const list of lists) {
    for (const { person, x, y } of list) {
      if (Math.hypot(x - hover.x, y - hover.y) <= 12) found = { name: person.name ?? '', x, y }
    }
  }
  if (!found) return
  ctx.font = '600 12px system-ui'
  ctx.textAlign = 'center'
  ctx.textBaseline = 'middle'
  const w = ctx.measureText(found.name).width
  pill(ctx, found.x - w / 2 - 6, found.y - 40, w + 12, 18, 6, 'rgba(15,29,24,0.92)')
  ctx.fillStyle = COLORS.light
  ctx.fillText(found.name, found.x, found.y - 31)
}

/**
 * What the map draws over its labels: the page's compass letters and route chip, the player's
 * marker, the route points and flags, the party mates, the clan mates' dots, and each friend's
 * marker and name tag.
 * A label there is dropped rather than drawn under it. `friendNameWidth` measures a friend's name.
 */
export function labelObstacles(input: PaintInput, friendNameWidth: (name: string) => number): Box[] {
  const { view } = input
  const me = input.tracker.get('me')
  const chip = me != null && (input.route.length > 0 || (input.party?.route.length ?? 0) > 0)
  const obstacles: Box[] = coverBoxes(view.size, input.shape, input.letters === true, chip)
  if (me) {
    const [x, y] = toScreen(view, me.x, me.y)
    const r = 12 * input.dot
    obstacles.push([x - r, y - r, x + r, y + r])
  }
  routeObstacles(view, input.route, obstacles)
  if (input.party) {
    routeObstacles(view, input.party.route, obstacles)
    for (const { x, y } of placed(input, input.party.mates, 'm:')) obstacles.push([x - 9, y - 20, x + 9, y + 9])
  }
  for (const { x, y } of placed(input, input.clan, 'c:')) obstacles.push([x - 7, y - 7, x + 7, y + 7])
  for (const { x, y, name } of friendMarks(input)) obstacles.push([x - 6, y - 6, x + 6, y + 6], friendTag(x, y, friendNameWidth(name)))
  return obstacles
}

/** Paints one frame; answers whether labels are still fading (another frame is wanted). */
export function paint(ctx: Ctx, input: PaintInput, labels: LabelState, now: number): boolean {
  const { view } = input
  ctx.fillStyle = COLORS.background
  ctx.fillRect(0, 0, view.size, view.size)
  drawTextures(ctx, view, input.ratio)
  if (input.zones) drawZones(ctx, view)

  const obstacles = labelObstacles(input, (name) => {
    ctx.font = FRIEND_FONT
    return ctx.measureText(name).width
  })
  ctx.font = aiFont(view.size)
  const aiZones = placeAiZones(view, input.aiZones, (name) => ctx.measureText(name).width + 24, obstacles)
  const fading = input.zones ? drawLabels(ctx, view, labels, obstacles, now) : false

  drawAiZones(ctx, aiZones)
  if (input.party) drawRoute(ctx, input, input.party.route, input.party.next, COLORS.party, input.route.length > 0)
  drawRoute(ctx, input, input.route, input.next, COLORS.ownRoute, false)
  if (input.showFriends) drawFriends(ctx, input)
  drawClan(ctx, input)
  drawParty(ctx, input)
  drawOwnMarker(ctx, input)
  drawTooltip(ctx, input)
  return fading
}
