// The zone catalogue turned into drawable zones, one label anchor per place
// deep inside its zone, and labels placed on screen without overlap.

export type XY = [number, number]

export interface DrawableZone {
  kind: string
  name: string
  pts: XY[]
}

export interface LabelAnchor {
  key: string
  name: string
  x: number
  y: number
}

export interface PlacedLabel extends LabelAnchor {
  sx: number
  sy: number
  w: number
  show: boolean
}

export interface LabelProjection {
  sx(x: number): number
  sy(y: number): number
  /** Pill height in pixels. */
  h: number
}

/** Labels of one name closer than this (normalised units) share one label. */
export const SAME_PLACE = 0.08
const LABEL_GAP = 3

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v)

function corners(points: unknown): XY[] | null {
  if (!Array.isArray(points)) return null
  const out: XY[] = []
  for (const p of points) {
    if (typeof p !== 'object' || p === null) return null
    const { left, top } = p as Record<string, unknown>
    if (!isNumber(left) || !isNumber(top)) return null
    out.push([left, top])
  }
  return out
}

/**
 * The catalogue file's zones as drawable zones, in drawing order. A file that
 * is not a catalogue throws; a single zone whose corners do not read is left
 * out, so one bad row does not cost the others.
 */
export function drawableZones(file: unknown): DrawableZone[] {
  const zones = typeof file === 'object' && file !== null ? (file as Record<string, unknown>).zones : undefined
  if (!Array.isArray(zones)) throw new Error('not a zone catalogue')
  const out: DrawableZone[] = []
  for (const z of zones) {
    if (typeof z !== 'object' || z === null) continue
    const { name, kind, points } = z as Record<string, unknown>
    const pts = corners(points)
    if (!pts) continue
    const trimmed = typeof name === 'string' ? name.trim() : ''
    out.push({ kind: /\(mmz\)/i.test(trimmed) ? 'mmz' : typeof kind === 'string' ? kind : '', name: trimmed, pts })
  }
  return out
}

/** Even-odd rule: a horizontal ray from the point crosses the edges an odd number of times. */
export function insidePolygon(x: number, y: number, poly: readonly XY[]): boolean {
  let inside = false
  for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
    const [xi, yi] = poly[i]
    const [xj, yj] = poly[j]
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside
  }
  return inside
}

function segmentDistance(x: number, y: number, a: XY, b: XY): number {
  const dx = b[0] - a[0]
  const dy = b[1] - a[1]
  const len2 = dx * dx + dy * dy
  const t = len2 === 0 ? 0 : Math.max(0, Math.min(1, ((x - a[0]) * dx + (y - a[1]) * dy) / len2))
  return Math.hypot(x - (a[0] + t * dx), y - (a[1] + t * dy))
}

export function edgeDistance(x: number, y: number, poly: readonly XY[]): number {
  let best = Infinity
  for (let i = 0; i < poly.length; i++) best = Math.min(best, segmentDistance(x, y, poly[i], poly[(i + 1) % poly.length]))
  return best
}

/** A point deep inside the polygon (not its centroid), found by a coarse then a fine grid search. */
export function labelPoint(poly: readonly XY[]): XY {
  let mx = 0
  let my = 0
  let minX = Infinity
  let minY = Infinity
  let maxX = -Infinity
  let maxY = -Infinity
  for (const [x, y] of poly) {
    mx += x / poly.length
    my += y / poly.length
    minX = Math.min(minX, x)
    maxX = Math.max(maxX, x)
    minY = Math.min(minY, y)
    maxY = Math.max(maxY, y)
  }
  const score = (x: number, y: number) => (insidePolygon(x, y, poly) ? edgeDistance(x, y, poly) : -1)
  let best: XY = [mx, my]
  let bestScore = score(mx, my)
  const search = (x0: number, y0: number, w: number, h: number, steps: number) => {
    for (let i = 0; i <= steps; i++) {
      const x = x0 + (w * i) / steps
      for (let j = 0; j <= steps; j++) {
        const y = y0 + (h * j) / steps
        if (!insidePolygon(x, y, poly)) continue
        const s = edgeDistance(x, y, poly)
        if (s > bestScore) {
          bestScore = s
          best = [x, y]
        }
      }
    }
  }
  const w = maxX - minX
  const h = maxY - minY
  search(minX, minY, w, h, 16)
  const [bx, by] = best
  search(bx - w / 16, by - h / 16, w / 8, h / 8, 8)
  return best
}

export function polygonArea(poly: readonly XY[]): number {
  let sum = 0
  for (let i = 0; i < poly.length; i++) {
    const [x1, y1] = poly[i]
    const [x2, y2] = poly[(i + 1) % poly.length]
    sum += x1 * y2 - x2 * y1
  }
  return Math.abs(sum) / 2
}

/**
 * One label per place: zones of one name within SAME_PLACE of each other (a place's patrol,
 * migration and sanctuary parts) are named once, at the sanctuary or else the largest area;
 * farther apart they are other places of that name. Sanctuaries come first, then larger zones.
 */
export function zoneLabels(zones: readonly DrawableZone[]): LabelAnchor[] {
  const candidates = zones
    .filter((z) => z.name !== '' && z.pts.length > 2)
    .map((z) => {
      const [x, y] = labelPoint(z.pts)
      return { name: z.name, x, y, sanctuary: z.kind === 'sanctuary', area: polygonArea(z.pts) }
    })
  // A stable sort keeps the catalogue's order among equals.
  candidates.sort((a, b) => Number(b.sanctuary) - Number(a.sanctuary) || b.area - a.area)
  const kept: LabelAnchor[] = []
  for (const c of candidates) {
    const lower = c.name.toLowerCase()
    if (kept.some((k) => k.name.toLowerCase() === lower && Math.hypot(k.x - c.x, k.y - c.y) < SAME_PLACE)) continue
    kept.push({ key: `${c.name}|${c.x.toFixed(4)}|${c.y.toFixed(4)}`, name: c.name, x: c.x, y: c.y })
  }
  return kept
}

export type Box = [number, number, number, number]

/** Strictly overlapping on both axes: touching boxes do not overlap. */
export function boxesOverlap(a: Box, b: Box): boolean {
  return a[0] < b[2] && a[2] > b[0] && a[1] < b[3] && a[3] > b[1]
}

export interface LabelRoom {
  /** What the map draws over its labels (the player, routes, the route chip, compass letters): a label there is dropped. */
  blocked?: readonly Box[]
  /** The square canvas's size: a label whose place is on it is moved in whole; one whose place is off it is dropped. */
  size?: number
}

/**
 * Every anchor placed in order; a label shows when its padded pill hits no label shown before it
 * and nothing the map draws over it. Earlier anchors are the more important ones and win.
 */
export function placeLabels(
  anchors: readonly LabelAnchor[],
  projection: LabelProjection,
  widthOf: (name: string) => number,
  { blocked = [], size }: LabelRoom = {},
): PlacedLabel[] {
  const shown: Box[] = []
  const { h } = projection
  return anchors.map((a) => {
    let sx = projection.sx(a.x)
    let sy = projection.sy(a.y)
    const w = widthOf(a.name)
    let inside = true
    if (size !== undefined) {
      inside = sx >= 0 && sx <= size && sy >= 0 && sy <= size && w + 2 * LABEL_GAP <= size
      if (inside) {
        sx = Math.min(size - w / 2 - LABEL_GAP, Math.max(w / 2 + LABEL_GAP, sx))
        sy = Math.min(size - h / 2 - LABEL_GAP, Math.max(h / 2 + LABEL_GAP, sy))
      }
    }
    const box: Box = [sx - w / 2 - LABEL_GAP, sy - h / 2 - LABEL_GAP, sx + w / 2 + LABEL_GAP, sy + h / 2 + LABEL_GAP]
    const pill: Box = [sx - w / 2, sy - h / 2, sx + w / 2, sy + h / 2]
    const show = inside && !shown.some((b) => boxesOverlap(box, b)) && !blocked.some((b) => boxesOverlap(pill, b))
    if (show) shown.push(box)
    return { ...a, sx, sy, w, show }
  })
}
