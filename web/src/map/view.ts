// The view of one map canvas: what part of the map it shows, and the way
// between screen pixels and map points. The canvas draws with it and the big
// map hit-tests, drags and zooms with the very view that was drawn.

import type { MapPoint, Route } from './model'

export type MapShape = 'square' | 'round' | 'hex'

export interface MapView {
  /** Side of the square in CSS pixels. */
  size: number
  zoom: number
  /** The centre as drawn, already clamped. */
  cx: number
  cy: number
  /** Pixels per normalised unit. */
  k: number
}

/** Keeps the view inside the map: a centre coordinate within half a view of the edges. */
export function clampCentre(v: number, zoom: number): number {
  const half = 0.5 / zoom
  return Math.min(1 - half, Math.max(half, v))
}

export function makeView(size: number, zoom: number, centre: MapPoint): MapView {
  return { size, zoom, cx: clampCentre(centre.x, zoom), cy: clampCentre(centre.y, zoom), k: size * zoom }
}

export function toScreen(view: MapView, x: number, y: number): [number, number] {
  return [view.size / 2 + (x - view.cx) * view.k, view.size / 2 + (y - view.cy) * view.k]
}

/** The map point under a pixel, held inside the map. */
export function toMap(view: MapView, px: number, py: number): MapPoint {
  const clamp01 = (v: number) => Math.min(1, Math.max(0, v))
  return { x: clamp01(view.cx + (px - view.size / 2) / view.k), y: clamp01(view.cy + (py - view.size / 2) / view.k) }
}

/**
 * How far a screen offset from the centre lies beyond the inset edge of the
 * shape (12 px inside the rim); above 1 it is outside and gets scaled back onto it.
 */
export function edgeOut(dx: number, dy: number, size: number, shape: MapShape): number {
  const r = size / 2 - 12
  if (shape === 'round') return Math.hypot(dx, dy) / r
  if (shape === 'hex') return Math.hypot(dx, dy) / (0.86 * r)
  return Math.max(Math.abs(dx), Math.abs(dy)) / r
}

export const HIT_RADIUS = 14

/** The index of the first route point within 14 px of the pixel, or −1. */
export function hitRoute(view: MapView, route: Route, px: number, py: number): number {
  return route.findIndex((p) => {
    const [sx, sy] = toScreen(view, p.x, p.y)
    return Math.hypot(sx - px, sy - py) < HIT_RADIUS
  })
}

export const ZOOM_MIN = 1
export const ZOOM_MAX = 10

/**
 * One wheel step at a pixel: zoom by 1.25 up or 0.8 down, keeping the map
 * point under the pointer where it is. `fx`, `fy` are the pointer's place in
 * the box from −0.5 to 0.5.
 */
export function wheelZoom(view: MapView, fx: number, fy: number, up: boolean): { zoom: number; centre: MapPoint } {
  const zoom = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, view.zoom * (up ? 1.25 : 0.8)))
  const kk = 1 / view.zoom - 1 / zoom
  return { zoom, centre: { x: clampCentre(view.cx + fx * kk, zoom), y: clampCentre(view.cy + fy * kk, zoom) } }
}

/** The centre while dragging: the start centre moved against the pointer's offset. */
export function dragCentre(start: MapPoint, dx: number, dy: number, size: number, zoom: number): MapPoint {
  return { x: clampCentre(start.x - dx / (size * zoom), zoom), y: clampCentre(start.y - dy / (size * zoom), zoom) }
}
