// Two watchers of the live state that speak through the toast stack: newly
// opened AI zones and the player's Prime progress.

import { useEffect, useRef } from 'react'
import { primeNewlyDone, primeSnapshot, type PrimeSnapshot } from '../dino/prime'
import type { AizoneOpenMessage, PlayerMessage } from '../ipc/live.gen'
import type { Kept } from '../stores/live'
import { overlayToast, type OverlayToast } from './toasts'
import { useSameContent } from '../lib/same'
import { forgetAllBut } from '../lib/forget'

export const ZONE_TOAST_MS = 12000

export type ToastSink = (t: OverlayToast) => void

const zoneKey = (zone: Kept<AizoneOpenMessage>) => `${String(zone.id)}|${String(zone.t)}`

/**
 * The toasts for the zone openings in `list`. Every opening is judged once
 * (marked seen also while disabled), and only within 12 s of its arrival. An
 * opening the list no longer holds is forgotten.
 */
export function zoneToasts(list: readonly Kept<AizoneOpenMessage>[], enabled: boolean, now: number, seen: Set<string>): OverlayToast[] {
  forgetAllBut(seen, list.map(zoneKey))
  const out: OverlayToast[] = []
  for (const zone of list) {
    const key = zoneKey(zone)
    if (seen.has(key) || now - zone.at >= ZONE_TOAST_MS) continue
    seen.add(key)
    if (!enabled) continue
    const serverNow = now - (zone.at - (typeof zone.t === 'number' ? zone.t : zone.at))
    const closesAt = typeof zone.closesAt === 'number' ? zone.closesAt : serverNow
    const minutes = Math.max(0, Math.ceil((closesAt - serverNow) / 60000))
    out.push({
      text: `Vùng khủng long AI mới: ${String(zone.name ?? '')} · còn ${minutes} phút`,
      icon: 'paw',
      tone: 'danger',
      id: `ai-${String(zone.id)}`,
      duration: ZONE_TOAST_MS - (now - zone.at),
    })
  }
  return out
}

export function useAiZoneToasts(list: readonly Kept<AizoneOpenMessage>[], enabled: boolean, sink: ToastSink = overlayToast): void {
  const seen = useRef(new Set<string>())
  useEffect(() => {
    for (const t of zoneToasts(list, enabled, Date.now(), seen.current)) sink(t)
  }, [list, enabled, sink])
}

export function primeToasts(prev: PrimeSnapshot | undefined, cur: PrimeSnapshot | undefined): OverlayToast[] {
  return primeNewlyDone(prev, cur).map((done) => ({
    text: done.full ? 'Đủ điều kiện Prime' : `Nhiệm vụ Prime ${done.count}/5 · ${done.label}`,
    icon: 'quests',
    tone: 'amber',
    id: 'prime',
    duration: 6000,
  }))
}

/** Progress is followed also while switched off, so switching on later replays nothing. */
export function usePrimeToasts(me: PlayerMessage | null, enabled: boolean, sink: ToastSink = overlayToast): void {
  const online = me?.online === true
  const dino = me?.dino
  const snapshot = me ? primeSnapshot(online, dino) : undefined
  const shown = useSameContent(snapshot)
  const previous = useRef<{ snapshot: PrimeSnapshot | undefined } | null>(null)
  useEffect(() => {
    const prev = previous.current
    previous.current = { snapshot: shown }
    if (!prev) return
    if (enabled) for (const t of primeToasts(prev.snapshot, shown)) sink(t)
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shown])
}
