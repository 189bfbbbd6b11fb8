// The player's account settings, kept by the web service: privacy, who may
// reach the player, the leaderboard and the overlay's notice switches.

import type { ProxyReply } from '../ipc/types'
import { webAnswer, webApi } from '../ipc/webApi'

export type Audience3 = 'all' | 'friends' | 'none'

export interface AccountSettings {
  privacy: {
    friends: { hidePos: boolean; hideDino: boolean }
    clan: { hidePos: boolean; hideDino: boolean }
    clanHideAll: boolean
  }
  friendRequests: 'all' | 'clan' | 'none'
  cardsFrom: Audience3
  clanInvites: Audience3
  hideLeaderboard: boolean
  notify: { invites: boolean; battle: boolean; cards: boolean; aizones: boolean }
}

export const accountSettingsDefaults: AccountSettings = {
  privacy: {
    friends: { hidePos: false, hideDino: false },
    clan: { hidePos: false, hideDino: false },
    clanHideAll: false,
  },
  friendRequests: 'all',
  cardsFrom: 'all',
  clanInvites: 'all',
  hideLeaderboard: false,
  notify: { invites: true, battle: true, cards: true, aizones: true },
}

const isPlainObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v)

const jsonType = (v: unknown) => (v === null ? 'null' : Array.isArray(v) ? 'array' : typeof v)

/**
 * Every key of the defaults, each taken from the value where the value has it
 * in the same JSON type; keys the defaults do not know are dropped.
 */
export function mergeOntoDefaults<T>(defaults: T, value: unknown): T {
  if (isPlainObject(defaults)) {
    if (!isPlainObject(value)) return defaults
    const out: Record<string, unknown> = {}
    for (const key of Object.keys(defaults)) out[key] = mergeOntoDefaults(defaults[key], value[key])
    return out as T
  }
  return jsonType(value) === jsonType(defaults) ? (value as T) : defaults
}

/** The stored record, or null when the web service did not answer with it. */
export async function loadAccountSettings(): Promise<AccountSettings | null> {
  try {
    const answer = await webAnswer('GET /api/me/settings', '')
    if (!answer.ok) return null
    return mergeOntoDefaults(accountSettingsDefaults, answer.body.settings)
  } catch {
    return null
  }
}

export function saveAccountSettings(settings: AccountSettings): Promise<ProxyReply> {
  return webApi('PUT', '/api/me/settings', settings)
}

/** A save counts when the status is below 400 and the body carries no `error`. */
export function accountSaveOk(reply: ProxyReply): boolean {
  return reply.status < 400 && !(isPlainObject(reply.body) && reply.body.error)
}
