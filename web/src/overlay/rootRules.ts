// The overlay root's rules: what is shown, and what a click on the empty
// background closes.

import type { MapAiZone, MapParty, MapPerson } from '../map/draw'
import type { MateMessage } from '../ipc/live.gen'
import type { LiveState } from '../stores/live'

export interface Modes {
  edit: boolean
  bigMap: boolean
  menu: boolean
}

export type ModeName = keyof Modes

export const CLICK_SLOP_PX = 4

export function isShown(hidden: boolean, modes: Modes): boolean {
  return !hidden || modes.edit || modes.menu || modes.bigMap
}

export function isInteractive(modes: Modes): boolean {
  return modes.edit || modes.bigMap || modes.menu
}

export interface PressRecord {
  button: number
  x: number
  y: number
  onBackground: boolean
  popup: boolean
}

export interface ReleaseInfo {
  button: number
  x: number
  y: number
  onBackground: boolean
}

/**
 * The one mode a click on the background ends: the highest of edit, big map
 * and menu. A drag, another button, a press under an open popup or a press or
 * release elsewhere than on the background ends nothing.
 */
export function backgroundClose(press: PressRecord | null, release: ReleaseInfo, modes: Modes): ModeName | null {
  if (!press || press.button !== 0 || release.button !== 0) return null
  if (!press.onBackground || !release.onBackground || press.popup) return null
  if (Math.hypot(release.x - press.x, release.y - press.y) > CLICK_SLOP_PX) return null
  if (modes.edit) return 'edit'
  if (modes.bigMap) return 'bigMap'
  if (modes.menu) return 'menu'
  return null
}

/** A text field has the focus: the host then leaves the keys to the page. */
export function isTyping(el: Element | null): boolean {
  if (!el) return false
  if (el instanceof HTMLElement && el.isContentEditable) return true
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA'
}

export interface MapLayers {
  party: MapParty | null
  clan: MapPerson[]
  friends: MapPerson[]
  aiZones: MapAiZone[]
  partyOn: boolean
  partyLeader: boolean
}

export interface MapSwitches {
  party: boolean
  clan: boolean
  aiZones: boolean
}

/** Who the maps draw: party mates first, clan mates that are not in the party, then friends in neither. */
export function mapLayers(live: LiveState, switches: MapSwitches, partyRoute: MapParty['route'], partyNext: number): MapLayers {
  const me = live.me
  const party = live.party
  const leader = me?.group?.leader === true
  const partyOn = switches.party && party !== null && party.id !== null
  const partyLeader = leader || (me !== null && party?.leader === me.steamId)
  const members = partyOn ? party.members : []
  const mates: MapPerson[] = members.map((id) => live.mates[id]).filter((m): m is MateMessage => m !== undefined)
  const mateIds = new Set(mates.map((m) => m.steamId))
  const clanOn = switches.clan && live.clan !== null && live.clan.id !== null
  const clan: MapPerson[] = clanOn ? Object.values(live.clanmates).filter((c) => !mateIds.has(c.steamId)) : []
  const clanIds = new Set(clan.map((c) => c.steamId))
  const friends: MapPerson[] = Object.values(live.friends).filter((f) => !mateIds.has(f.steamId) && !clanIds.has(f.steamId))
  const zones: MapAiZone[] = switches.aiZones === false ? [] : (live.aiZones?.zones ?? [])
  return {
    party: partyOn ? { route: partyLeader ? [] : partyRoute, next: partyNext, mates } : null,
    clan,
    friends,
    aiZones: zones,
    partyOn,
    partyLeader,
  }
}
