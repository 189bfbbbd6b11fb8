// The map's readouts: distances, metres and minutes left, in Vietnamese number format.

import { formatNumber } from '../lib/number'

export const routeColors = { own: '#ec7a5c', party: '#a6d672' } as const


/** Under 1000 m the rounded metres; from there kilometres with at most one decimal. */
export function distanceText(meters: number): string {
  if (meters < 1000) return `${Math.round(meters)} m`
  return `${formatNumber(meters / 1000, 1)} km`
}

/** Rounded metres with digit grouping, for the AI-zone readouts. */
export function metreText(meters: number): string {
  return `${formatNumber(Math.round(meters))} m`
}

/** Whole minutes left until `time`, rounded up, never below 0. */
export function minutesLeft(time: number, now: number): number {
  return Math.max(0, Math.ceil((time - now) / 60000))
}
