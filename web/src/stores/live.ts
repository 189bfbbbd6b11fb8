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
  LiveKinds,
  LiveMessage,
  LiveType,
  MateMessage,
  PartyMessage,
  PlayerMessage,
  PosMessage,
  ServerMessage,
} from '../ipc/live.gen'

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
}

export const AI_OPEN_KEPT = 3
export const CARDS_KEPT = 5
export const INVITES_KEPT = 10
export const KILLS_KEPT = 20
export const DAMAGE_KEPT = 50
export const STALE_MS = 5000

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null
const isText = (v: unknown): v is string => typeof v === 'string'
const isNumber = (v: unknown): v is number => typeof v === 'number'
const isPair = (v: unknown): v is [number, number] =>
  Array.isArray(v) && v.length === 2 && isNumber(v[0]) && isNumber(v[1])
const isPosition = (v: unknown): boolean =>
  isObject(v) && isNumber(v.x) && isNumber(v.y) && isNumber(v.nx) && isNumber(v.ny) && isNumber(v.yaw)

function keepOnly<T>(map: Record<string, T>, ids: readonly unknown[]): Record<string, T> {
  const keep = new Set(ids.filter(isText))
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
  if (!isObject(server)) return null
  const r = server.restart
  if (!isObject(r) || !isNumber(r.at) || !isNumber(server.t)) return null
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
  const bone = isObject(vitals) ? vitals.bone : undefined
  return isPair(bone) && bone[1] > 0 && bone[0] <= 0
}

function patchPos(me: PlayerMessage, m: PosMessage): PlayerMessage {
  const vitals = { ...me.vitals, health: m.health, stamina: m.stamina }
  if (isPair(m.bone)) {
    vitals.bone = m.bone
    if ('boneZone' in m) vitals.boneZone = m.boneZone
  }
  if (isPair(m.blood)) vitals.blood = m.blood
  if (isPair(m.oxygen)) vitals.oxygen = m.oxygen
  const next: PlayerMessage = { ...me, pos: m.pos, vitals }
  if ('injury' in m) next.injury = m.injury
  return next
}

/**
 * A message that passed its kind's checks, as its kind. The host's codec has read every message
 * whole (contract.json's "live" describes what it writes); the checks here hold only what the
 * pages cannot do without, so a message from anywhere else cannot break a page either.
 */
const kind = <K extends LiveType>(_type: K, m: Record<string, unknown>) => m as unknown as LiveKinds[K]

/** The message as a server record when it is one the pages can show. */
export function serverMessage(message: unknown): ServerMessage | null {
  return isObject(message) && message.type === 'server' && isText(message.name) ? kind('server', message) : null
}

export function reduceLive(state: LiveState, message: unknown, now: number): LiveState {
  if (!isObject(message) || Array.isArray(message)) return state
  const m = message
  switch (m.type) {
    case 'player': {
      if (m.online === false) return { ...state, me: null, playerAt: now }
      if (!isText(m.steamId) || !isPosition(m.pos) || !isObject(m.vitals) || !isObject(m.dino)) return state
      return { ...state, me: kind('player', m), playerAt: now }
    }
    case 'pos': {
      const me = state.me
      if (!me || m.steamId !== me.steamId || !isPosition(m.pos) || !isPair(m.health) || !isPair(m.stamina)) {
        return state
      }
      return { ...state, me: patchPos(me, kind('pos', m)) }
    }
    case 'friend':
      if (!isText(m.steamId)) return state
      return { ...state, friends: { ...state.friends, [m.steamId]: kind('friend', m) } }
    case 'friends': {
      if (!Array.isArray(m.ids)) return state
      const friends = keepOnly(state.friends, m.ids)
      return friends === state.friends ? state : { ...state, friends }
    }
    case 'mate':
      if (!isText(m.steamId)) return state
      return { ...state, mates: { ...state.mates, [m.steamId]: kind('mate', m) } }
    case 'aizones':
      if (!Array.isArray(m.zones)) return state
      return { ...state, aiZones: { ...kind('aizones', m), at: now } }
    case 'aizone-open': {
      if (!isText(m.id)) return state
      if (state.aiOpen.some((z) => z.id === m.id && z.t === m.t)) return state
      return { ...state, aiOpen: pushCapped(state.aiOpen, { ...kind('aizone-open', m), at: now }, AI_OPEN_KEPT) }
    }
    case 'clanmate':
      if (!isText(m.steamId)) return state
      return { ...state, clanmates: { ...state.clanmates, [m.steamId]: kind('clanmate', m) } }
    case 'clan': {
      if (m.id === null || m.id === undefined) return { ...state, clan: null, clanmates: {} }
      if (!Array.isArray(m.ids)) return state
      return { ...state, clan: kind('clan', m), clanmates: keepOnly(state.clanmates, m.ids) }
    }
    case 'party': {
      if (m.id === null || m.id === undefined) return { ...state, party: null, mates: {} }
      if (!Array.isArray(m.members) || !Array.isArray(m.route)) return state
      return { ...state, party: kind('party', m), mates: keepOnly(state.mates, m.members) }
    }
    case 'card': {
      if (!isText(m.shareId) || !isObject(m.from) || !isObject(m.card)) return state
      if (state.cards.some((c) => c.shareId === m.shareId)) return state
      return { ...state, cards: pushCapped(state.cards, { ...kind('card', m), at: now }, CARDS_KEPT) }
    }
    case 'friend-request': {
      if (!(isText(m.id) || isNumber(m.id)) || !isObject(m.from)) return state
      if (state.invites.some((i) => i.id === m.id)) return state
      return { ...state, invites: pushCapped(state.invites, { ...kind('friend-request', m), at: now }, INVITES_KEPT) }
    }
    case 'battle': {
      if (!isText(m.phase) || !isNumber(m.t)) return state
      if (m.phase === 'idle' || m.id === null || m.id === undefined) return { ...state, battle: null }
      return { ...state, battle: { ...kind('battle', m), teams: Array.isArray(m.teams) ? m.teams : [], at: now } }
    }
    case 'kill': {
      if (!isText(m.id) || !isObject(m.victim)) return state
      if (state.kills.some((k) => k.id === m.id)) return state
      return { ...state, kills: pushCapped(state.kills, { ...kind('kill', m), at: now }, KILLS_KEPT) }
    }
    case 'damage': {
      if (!isText(m.id)) return state
      if (state.damage.some((d) => d.id === m.id)) return state
      return { ...state, damage: pushCapped(state.damage, kind('damage', m), DAMAGE_KEPT) }
    }
    case 'server': {
      const server = serverMessage(m)
      return server ? { ...state, server, restart: restartDeadline(server, now) } : state
    }
    default:
      return state
  }
}
