// Zoom steps of the minimap: a step is a quarter of a doubling, from 1x to 32x.

import { formatNumber } from './number'

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v))

export function zoomToStep(zoom: number): number {
  return Math.round(Math.log2(clamp(zoom, 1, 32)) * 4) / 4
}

export function stepToZoom(step: number): number {
  return Math.round(2 ** step * 100) / 100
}

export function stepZoom(zoom: number, direction: 1 | -1): number {
  return stepToZoom(clamp(zoomToStep(zoom) + direction / 4, 0, 5))
}

export function zoomLabel(zoom: number): string {
  return `×${formatNumber(zoom, zoom >= 10 ? 0 : 1)}`
}
