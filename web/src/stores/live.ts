// What a window keeps of the live feed: one value folded from the stream of
// live messages. Every change replaces the value; unchanged parts are shared
// with the previous one, and a message that changes nothing returns the very
// same object, so nothing re-renders for it.

import type {
  AizoneOpenMessage,
  AizonesMessage,
  BattleMessage,
  CardMessage,
  ClanMessage,
  ClanmateMessage,
  DamageMessage,
  FriendMessage,
  FriendRequestMessage,
  KillMessage,
  LiveMessage,
  MateMessage,
  PartyMessage,
  PlayerMessage,
  PosMessage,
  ServerMessage,
} from '../ipc/live.gen'
import { fits, has } from '../ipc/liveCheck'

/** A kept message with `at`, its local arrival time (Unix ms). */
export type Kept<M extends LiveMessage> = M & { at: number }

export interface RestartDeadline {
  end: number
  kind: 'admin' | 'schedule'
}

export interface LiveState {
  me: PlayerMessage | null
  playerAt: number
  friends: Record<string, FriendMessage>
  mates: Record<string, MateMessage>
  clanmates: Record<string, ClanmateMessage>
  clan: ClanMessage | null
  aiZones: Kept<AizonesMessage> | null
  aiOpen: Kept<AizoneOpenMessage>[]
  party: PartyMessage | null
  cards: Kept<CardMessage>[]
  invites: Kept<FriendRequestMessage>[]
  battle: Kept<BattleMessage> | null
  kills: Kept<KillMessage>[]
  damage: DamageMessage[]
  server: ServerMessage | null
  restart: RestartDeadline | null
  /** The newest service time (a message's `t`) folded in so far; 0 before any. */
  serviceT: number
}

export const initialLiveState: LiveState = {
  me: null,
  playerAt: 0,
  friends: {},
  mates: {},
  clanmates: {},
  clan: null,
  aiZones: null,
  aiOpen: [],
  party: null,
  cards: [],
  invites: [],
  battle: null,
  kills: [],
  damage: [],
  server: null,
  restart: null,
  serviceT: 0,
}

export const AI_OPEN_KEPT = 3
export const CARDS_KEPT = 5
export const INVITES_KEPT = 10
export const KILLS_KEPT = 20
export const DAMAGE_KEPT = 50
export const STALE_MS = 5000
/**
 * A list entry whose service time lies this far behind the newest one folded in comes from a
 * catch-up (the program stopped a while, then resumed, and the feed delivers what it missed).
 */
export const CATCH_UP_MS = 3000

/** The fields of the own position the pages draw by. */
const PLACE = ['x', 'y', 'nx', 'ny', 'yaw'] as const

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null

function keepOnly<T>(map: Record<string, T>, ids: readonly unknown[]): Record<string, T> {
  const keep = new Set(ids.filter((id) => typeof id === 'string'))
  const out: Record<string, T> = {}
  let dropped = false
  for (const [key, value] of Object.entries(map)) {
    if (keep.has(key)) out[key] = value
    else dropped = true
  }
  return dropped ? out : map
}

function pushCapped<T>(list: T[], item: T, cap: number): T[] {
  return [item, ...list].slice(0, cap)
}

export function restartDeadline(server: unknown, now: number): RestartDeadline | null {
  if (!has('server', server, { t: true, restart: ['at'] })) return null
  const r = server.restart
  const ahead = r.at - server.t
  if (!Number.isFinite(ahead)) return null
  return { end: now + Math.max(0, ahead), kind: r.kind === 'admin' ? 'admin' : 'schedule' }
}

export function isStale(state: LiveState, now: number): boolean {
  return state.me !== null && now - state.playerAt > STALE_MS
}

/** A leg counts as broken when the message says so or the bone pair is empty. */
export function isBoneBroken(vitals: unknown, fractured: unknown): boolean {
  if (fractured === true) return true
  return has('Vitals', vitals, { bone: true }) && vitals.bone[1] > 0 && vitals.bone[0] <= 0
}

function patchPos(me: PlayerMessage, m: PosMessage): PlayerMessage {
  const vitals = { ...me.vitals, health: m.health, stamina: m.stamina }
  if (fits('pos', 'bone', m.bone)) {
    vitals.bone = m.bone
    if ('boneZone' in m) vitals.boneZone = m.boneZone
  }
  if (fits('pos', 'blood', m.blood)) vitals.blood = m.blood
  if (fits('pos', 'oxygen', m.oxygen)) vitals.oxygen = m.oxygen
  const next: PlayerMessage = { ...me, pos: m.pos, vitals }
  if ('injury' in m) next.injury = m.injury
  return next
}

/** The message as a server record when it is one the pages can show. */
export function serverMessage(message: unknown): ServerMessage | null {
  return isObject(message) && message.type === 'server' && has('server', message, { name: true }) ? message : null
}

const serviceTime = (m: Record<string, unknown>): number | null => (typeof m.t === 'number' && Number.isFinite(m.t) ? m.t : null)

/** How far the message lies behind the newest service time seen, when it comes from a catch-up; else 0. */
function caughtUpBy(state: LiveState, m: Record<string, unknown>): number {
  const t = serviceTime(m)
  const behind = t === null || state.serviceT === 0 ? 0 : state.serviceT - t
  return behind > CATCH_UP_MS ? behind : 0
}

/**
 * Folds one message in. Each kind is checked by the fields the pages cannot do without, as
 * contract.json's "live" types them (ipc/liveCheck); a message that fails is dropped.
 *
 * After a pause the feed catches up: the entries it missed arrive at once. Each is kept as
 * arrived when it was sent (its `at` moved back by how far it lies behind), so it goes into the
 * lists but does not pop up as news; damage, shown only as it happens, is dropped.
 */
export function reduceLive(state: LiveState, message: unknown, now: number): LiveState {
  if (!isObject(message) || Array.isArray(message)) return state
  const next = fold(state, message, now)
  const t = serviceTime(message)
  return next !== state && t !== null && t > next.serviceT ? { ...next, serviceT: t } : next
}

function fold(state: LiveState, m: Record<string, unknown>, now: number): LiveState {
  const at = now - caughtUpBy(state, m)
  switch (m.type) {
    case 'player': {
      if (m.online === false) return { ...state, me: null, playerAt: now }
      if (!has('player', m, { steamId: true, pos: PLACE, vitals: true, dino: true })) return state
      return { ...state, me: m, playerAt: now }
    }
    case 'pos': {
      const me = state.me
      if (!me || m.steamId !== me.steamId || !has('pos', m, { pos: PLACE, health: true, stamina: true })) return state
      return { ...state, me: patchPos(me, m) }
    }
    case 'friend':
      if (!has('friend', m, { steamId: true })) return state
      return { ...state, friends: { ...state.friends, [m.steamId]: m } }
    case 'friends': {
      if (!has('friends', m, { ids: true })) return state
      const friends = keepOnly(state.friends, m.ids)
      return friends === state.friends ? state : { ...state, friends }
    }
    case 'mate':
      if (!has('mate', m, { steamId: true })) return state
      return { ...state, mates: { ...state.mates, [m.steamId]: m } }
    case 'aizones':
      if (!has('aizones', m, { zones: true })) return state
      return { ...state, aiZones: { ...m, at: now } }
    case 'aizone-open': {
      if (!has('aizone-open', m, { id: true })) return state
      if (state.aiOpen.some((z) => z.id === m.id && z.t === m.t)) return state
      return { ...state, aiOpen: pushCapped(state.aiOpen, { ...m, at }, AI_OPEN_KEPT) }
    }
    case 'clanmate':
      if (!has('clanmate', m, { steamId: true })) return state
      return { ...state, clanmates: { ...state.clanmates, [m.steamId]: m } }
    case 'clan': {
      if (m.id === null || m.id === undefined) return { ...state, clan: null, clanmates: {} }
      if (!has('clan', m, { ids: true })) return state
      return { ...state, clan: m, clanmates: keepOnly(state.clanmates, m.ids) }
    }
    case 'party': {
      if (m.id === null || m.id === undefined) return { ...state, party: null, mates: {} }
      if (!has('party', m, { members: true, route: true })) return state
      return { ...state, party: m, mates: keepOnly(state.mates, m.members) }
    }
    case 'card': {
      if (!has('card', m, { shareId: true, from: true, card: true })) return state
      if (state.cards.some((c) => c.shareId === m.shareId)) return state
      return { ...state, cards: pushCapped(state.cards, { ...m, at }, CARDS_KEPT) }
    }
    case 'friend-request': {
      // The host passes the id on as the service sent it: a text or a number keeps invites apart.
      if (!(typeof m.id === 'string' || typeof m.id === 'number') || !has('friend-request', m, { from: true })) return state
      if (state.invites.some((i) => i.id === m.id)) return state
      return { ...state, invites: pushCapped(state.invites, { ...m, at }, INVITES_KEPT) }
    }
    case 'battle': {
      if (!has('battle', m, { phase: true, t: true })) return state
      if (m.phase === 'idle' || m.id === null || m.id === undefined) return { ...state, battle: null }
      return { ...state, battle: { ...m, teams: fits('battle', 'teams', m.teams) ? m.teams : [], at } }
    }
    case 'kill': {
      if (!has('kill', m, { id: true, victim: true })) return state
      if (state.kills.some((k) => k.id === m.id)) return state
      return { ...state, kills: pushCapped(state.kills, { ...m, at }, KILLS_KEPT) }
    }
    case 'damage': {
      if (!has('damage', m, { id: true })) return state
      if (caughtUpBy(state, m) > 0 || state.damage.some((d) => d.id === m.id)) return state
      return { ...state, damage: pushCapped(state.damage, m, DAMAGE_KEPT) }
    }
    case 'server': {
      const server = serverMessage(m)
      return server ? { ...state, server, restart: restartDeadline(server, now) } : state
    }
    default:
      return state
  }
}
