// The map model shared by every map of a page: coordinates, distance and
// bearing, the waypoint route kept in browser storage, and the map textures
// and zone catalogue loaded once from the page's own assets.
//
// Positions are normalised map coordinates: x and y from 0 to 1 across the map
// picture, x to the east, y to the south.

import { zoneLabels, type DrawableZone, type LabelAnchor, drawableZones } from './zones'

/** Normalised units per game unit, one per axis (100 game units are 1 m). */
export const SCALE_X = 8.99283152195387e-7
export const SCALE_Y = 8.960590186371682e-7

export interface MapPoint {
  x: number
  y: number
}

export type Route = MapPoint[]

export const ROUTE_MAX = 12
export const REACH_M = 30
export const WAYPOINTS_KEY = 'orvane.overlay.waypoints'
export const LEGACY_WAYPOINT_KEY = 'orvane.overlay.waypoint'

/** A length in metres as normalised units; the x scale serves both axes, so AI zones stay round. */
export function metersToUnits(meters: number): number {
  return meters * 100 * SCALE_X
}

/** Straight distance in metres and bearing (0 up, clockwise; −90 … 270, never normalised). */
export function measure(a: MapPoint, b: MapPoint): { meters: number; deg: number } {
  const dx = (b.x - a.x) / SCALE_X
  const dy = (b.y - a.y) / SCALE_Y
  return { meters: Math.sqrt(dx * dx + dy * dy) / 100, deg: (Math.atan2(dy, dx) * 180) / Math.PI + 90 }
}

function validPoint(v: unknown): v is MapPoint {
  if (typeof v !== 'object' || v === null) return false
  const p = v as Record<string, unknown>
  return typeof p.x === 'number' && Number.isFinite(p.x) && typeof p.y === 'number' && Number.isFinite(p.y)
}

/** The stored route; `getItem` answers nothing for a missing key or a storage error. */
export function readWaypoints(getItem: (key: string) => string | null | undefined): Route {
  try {
    const parse = (key: string): unknown => {
      const text = getItem(key)
      return text == null ? null : JSON.parse(text)
    }
    const stored = parse(WAYPOINTS_KEY)
    if (Array.isArray(stored)) {
      return stored
        .filter(validPoint)
        .slice(0, ROUTE_MAX)
        .map((p) => ({ x: p.x, y: p.y }))
    }
    const legacy = parse(LEGACY_WAYPOINT_KEY)
    return validPoint(legacy) ? [{ x: legacy.x, y: legacy.y }] : []
  } catch {
    return []
  }
}

export interface RouteStorage {
  setItem(key: string, value: string): void
  removeItem(key: string): void
}

/** Saves the whole route under the current key and retires the older one; storage errors are ignored. */
export function writeWaypoints(storage: RouteStorage, route: Route): void {
  try {
    storage.setItem(WAYPOINTS_KEY, JSON.stringify(route.map((p) => ({ x: p.x, y: p.y }))))
    storage.removeItem(LEGACY_WAYPOINT_KEY)
  } catch {
    // A full or refused storage keeps the route for this page only.
  }
}

/** The point the player heads for: never back along one route, skipping ahead on reaching a later point. */
export function nextWaypointIndex(route: Route, position: MapPoint | null | undefined, current: number): number {
  const last = Math.max(0, route.length - 1)
  const clamped = Math.min(last, Math.max(0, Number.isFinite(current) ? Math.trunc(current) : 0))
  if (!position) return clamped
  for (let i = route.length - 1; i >= clamped; i--) {
    if (measure(position, route[i]).meters < REACH_M) return Math.min(i + 1, last)
  }
  return clamped
}

/** The route after one click: a hit removes that point, Shift appends, a plain click starts anew. */
export function toggleWaypoint(route: Route, point: MapPoint, hit: number, append: boolean): Route {
  if (hit >= 0) return route.filter((_, i) => i !== hit)
  if (append) return route.length >= ROUTE_MAX ? route : [...route, point]
  return [point]
}

// ---- Textures and catalogue -------------------------------------------------

/** A decoded texture; only its size is read here, so tests can stand in plain objects. */
export interface Tile {
  width: number
  height: number
}

export interface MapData {
  base: Tile[]
  water: Tile[]
  zones: DrawableZone[]
  labels: LabelAnchor[]
}

export type Layer = 'gateway' | 'water'

export const CATALOGUE_PATH = '/map/zones-brul.json'
export const LEVELS = [1024, 2048, 4096] as const
export const LARGEST_FROM = 2048

export const tilePath = (layer: Layer, level: number) => `/map/${layer}-${level}.webp`

/** Module-wide, one per page, never cleared. */
export const mapData: MapData = { base: [], water: [], zones: [], labels: [] }

const redraws = new Set<() => void>()
let loadStarted = false
let largestRequested = false

function redrawAll(): void {
  for (const redraw of [...redraws]) redraw()
}

/** Registers a redraw callback, called after each texture and the catalogue arrives. */
export function subscribeMapData(callback: () => void): () => void {
  redraws.add(callback)
  return () => {
    redraws.delete(callback)
  }
}

async function fetchOk(path: string): Promise<Response> {
  const reply = await fetch(path)
  if (!reply.ok) throw new Error(`${path}: ${reply.status}`)
  return reply
}

async function loadCatalogue(): Promise<void> {
  const file: unknown = await (await fetchOk(CATALOGUE_PATH)).json()
  const zones = drawableZones(file)
  mapData.zones = zones
  mapData.labels = zoneLabels(zones)
  redrawAll()
}

async function loadTile(layer: Layer, level: number): Promise<void> {
  const blob = await (await fetchOk(tilePath(layer, level))).blob()
  const bitmap: Tile = await createImageBitmap(blob)
  const list = layer === 'gateway' ? mapData.base : mapData.water
  list.push(bitmap)
  list.sort((a, b) => a.width - b.width)
  redrawAll()
}

/** Loads one level, the base first and the water second; a failure stops the chain silently. */
async function loadLevels(levels: readonly number[]): Promise<void> {
  try {
    for (const level of levels) {
      await loadTile('gateway', level)
      await loadTile('water', level)
    }
  } catch {
    // The levels loaded so far stay usable; nothing is retried in the life of the page.
  }
}

/** Starts loading the catalogue and the two smaller levels, once per page. */
export function loadMapData(): void {
  if (loadStarted) return
  loadStarted = true
  loadCatalogue().catch(() => {
    // Without a catalogue the maps draw no zones and no labels.
  })
  void loadLevels([LEVELS[0], LEVELS[1]])
}

/** The texture to draw for a map that is `drawnPixels` device pixels wide; asks for the largest level once when needed. */
export function pickTile<T extends Tile>(levels: readonly T[], drawnPixels: number): T | undefined {
  if (drawnPixels > LARGEST_FROM && !largestRequested) {
    largestRequested = true
    void loadLevels([LEVELS[2]])
  }
  return levels.find((t) => t.width >= drawnPixels) ?? levels[levels.length - 1]
}
