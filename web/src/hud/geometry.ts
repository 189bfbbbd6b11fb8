// The game's own HUD: its interface scale for a window, and where its elements sit. Positions are
// given in a 1920 x 1080 reference frame anchored at the bottom-right corner of the game window.

import { useEffect, useState, type CSSProperties } from 'react'

export const REF_W = 1920
export const REF_H = 1080

/** How the game scales its interface by the short side of the window, in device pixels. */
const CURVE: readonly [number, number][] = [
  [576, 0.53],
  [720, 0.66],
  [768, 0.68],
  [810, 0.69],
  [823, 0.7],
  [900, 0.73],
  [990, 0.79],
  [1050, 0.87],
  [1080, 1.0],
]

export function interfaceScale(p: number): number {
  if (p >= 1080) return p / 1080
  if (p <= 576) return (0.53 * p) / 576
  for (let i = 1; i < CURVE.length; i++) {
    const [x1, y1] = CURVE[i]
    if (p <= x1) {
      const [x0, y0] = CURVE[i - 1]
      return y0 + ((y1 - y0) * (p - x0)) / (x1 - x0)
    }
  }
  return 1
}

/** CSS pixels per reference pixel for a window of w x h CSS pixels. */
export function hudScaleFor(w: number, h: number, ratio: number): number {
  const r = ratio > 0 ? ratio : 1
  return interfaceScale(Math.round(Math.min(w, h) * r)) / r
}

export function hudScale(): number {
  return hudScaleFor(window.innerWidth, window.innerHeight, window.devicePixelRatio || 1)
}

/** The HUD scale, again at every resize and shortly after mounting, while the window settles. */
export function useHudScale(): number {
  const [scale, setScale] = useState(hudScale)
  useEffect(() => {
    const update = () => setScale(hudScale())
    window.addEventListener('resize', update)
    const timers = [250, 1000, 3000].map((ms) => setTimeout(update, ms))
    return () => {
      window.removeEventListener('resize', update)
      timers.forEach(clearTimeout)
    }
  }, [])
  return scale
}

/** The height of a pointy-top hexagon of width w. */
export const hexHeight = (w: number) => (w * 2) / Math.sqrt(3)

export const HEX_CLIP = 'polygon(50% 0, 100% 25%, 100% 75%, 50% 100%, 0 75%, 0 25%)'

export function hexPoints(w: number, h: number): string {
  return [
    [w / 2, 1],
    [w - 1, h / 4],
    [w - 1, (3 * h) / 4],
    [w / 2, h - 1],
    [1, (3 * h) / 4],
    [1, h / 4],
  ]
    .map(([x, y]) => `${x},${y}`)
    .join(' ')
}

export interface Spot {
  right: number
  bottom: number
  width: number
  height: number
}

/** An element centred at (x, y) in the reference frame, w x h, placed from the bottom-right corner. */
export function spotOf(x: number, y: number, w: number, h: number, s: number): Spot {
  return { right: (REF_W - x - w / 2) * s, bottom: (REF_H - y - h / 2) * s, width: w * s, height: h * s }
}

/** The style of an element placed on the game's HUD; its content is laid out at reference size. */
export function spotStyle(x: number, y: number, w: number, h: number, s: number): CSSProperties {
  const spot = spotOf(x, y, w, h, s)
  return { position: 'absolute', ...spot }
}

export function innerStyle(w: number, h: number, s: number): CSSProperties {
  return { width: w, height: h, transform: `scale(${s})`, transformOrigin: '0 0' }
}
