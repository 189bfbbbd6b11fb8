// The page-wide live and voice stores and the hooks that read them. Both attach
// to their host event once and fold every payload for the page's lifetime.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react'
import { commands, events } from '../ipc/commands'
import { useFollow } from '../ipc/hooks'
import type { LiveStatus, VoiceStatus, VoiceStatusText } from '../ipc/types'
import { initialLiveState, isStale, reduceLive, STALE_MS, type LiveState } from './live'
import { sameContent } from '../lib/same'
import { createPausableStore } from './pause'

export const liveStore = createPausableStore<LiveState>(initialLiveState, (apply) => {
  // A refused subscription leaves the store empty; there is nothing to retry.
  events.live((message) => apply((state) => reduceLive(state, message, Date.now()))).catch(() => {})
})

export const voiceStore = createPausableStore<VoiceStatus | null>(null, (apply) => {
  events.voice((payload) => apply(() => payload)).catch(() => {})
})

/** Attaches both stores, so no message is missed before a component shows them. */
export function primeStores(): void {
  liveStore.subscribe(() => {})
  voiceStore.subscribe(() => {})
}

const noSubscribe = () => () => {}

/** The live state. With `enabled` false the component reads it without subscribing. */
export function useLive(enabled = true): LiveState {
  return useSyncExternalStore(enabled ? liveStore.subscribe : noSubscribe, liveStore.get)
}

/**
 * One part of the live state. The component re-renders only when that part
 * changes, not for every position or kill that moves another part; with
 * `enabled` false it reads the part without subscribing.
 */
export function useLivePart<K extends keyof LiveState>(key: K, enabled = true): LiveState[K] {
  return useSyncExternalStore(enabled ? liveStore.subscribe : noSubscribe, () => liveStore.get()[key])
}

/**
 * What `select` picks out of the live state. The component re-renders only when
 * the picked value's content changes: a position that moves nothing it shows, or
 * a message that rebuilds an object with the same values, costs no render.
 */
export function useLiveSelect<T>(select: (state: LiveState) => T): T {
  const kept = useRef<{ state: LiveState; select: (state: LiveState) => T; value: T } | null>(null)
  const get = () => {
    const state = liveStore.get()
    const last = kept.current
    if (last && last.state === state && last.select === select) return last.value
    const value = select(state)
    // The picked values are small: comparing them is cheaper than a render.
    kept.current = { state, select, value: last && sameContent(last.value, value) ? last.value : value }
    return kept.current.value
  }
  return useSyncExternalStore(liveStore.subscribe, get)
}

/** "connecting" at first, then the host's answer and every status event. */
export function useLiveStatus(): LiveStatus {
  return useFollow(events.liveStatus, commands.liveStatus, 'connecting')
}

export function useVoiceState(): VoiceStatus | null {
  return useSyncExternalStore(voiceStore.subscribe, voiceStore.get)
}

function talkingKey(): string {
  const v = voiceStore.get()
  return v ? `${v.status}|${v.talking ? 1 : 0}` : ''
}

/**
 * Only what a talking indicator needs; level changes (several a second while
 * someone talks) do not re-render the component.
 */
export function useVoiceTalking(): { status: VoiceStatusText; talking: boolean } | null {
  const key = useSyncExternalStore(voiceStore.subscribe, talkingKey)
  return useMemo(() => {
    if (!key) return null
    const [status, talking] = key.split('|')
    return { status: status as VoiceStatusText, talking: talking === '1' }
  }, [key])
}

/**
 * Whether the player's own state has gone stale. No clock ticks for it: a timer is set for the
 * moment the newest player message would go stale and set again by each player message (other
 * messages, positions among them, leave it be), so the component re-renders only when the
 * answer flips.
 */
export function useStale(): boolean {
  const [stale, setStale] = useState(() => isStale(liveStore.get(), Date.now()))
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined
    // What staleness depends on, as last checked: whether there is a player, and when they came.
    let present: boolean | undefined
    let at: number | undefined
    const check = () => {
      clearTimeout(timer)
      timer = undefined
      const state = liveStore.get()
      present = state.me !== null
      at = state.playerAt
      const now = Date.now()
      const gone = isStale(state, now)
      setStale(gone)
      if (present && !gone) timer = setTimeout(check, at + STALE_MS + 1 - now)
    }
    const follow = () => {
      const state = liveStore.get()
      if (state.playerAt !== at || (state.me !== null) !== present) check()
    }
    check()
    const off = liveStore.subscribe(follow)
    return () => {
      off()
      clearTimeout(timer)
    }
  }, [])
  return stale
}
