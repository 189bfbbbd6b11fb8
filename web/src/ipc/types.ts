// Records that cross the bridge between the pages and the host.

export interface Ban {
  /** Unix ms, or null for a permanent ban. */
  expiresAt: number | null
  message: string
}

export interface User {
  steamId: string
  name: string
  avatar: string | null
  admin: boolean
  ban: Ban | null
}

export interface AuthStatus {
  loggedIn: boolean
  user: User | null
}

export interface UpdateInfo {
  available: boolean
  version: string | null
  notes: string | null
}

export interface ProxyReply<T = unknown> {
  status: number
  body: T | null
}

export type LiveStatus = 'off' | 'connecting' | 'reconnecting' | 'open' | 'unauthorized'

export type VoiceStatusText = LiveStatus | 'error'

export interface VoiceStatus {
  status: VoiceStatusText
  rttMs: number | null
  talking: boolean
  /** Microphone level in dB, -90 to 0. */
  level: number
  inGame: boolean
  /** Hearing radius in game units (100 per metre). */
  radius: number
  error: string | null
}

export interface AudioDevices {
  inputs: string[]
  outputs: string[]
}

export type Anchor = 'top-left' | 'top-right' | 'bottom-left' | 'bottom-right'

export interface Placement {
  anchor: Anchor
  offsetX: number
  offsetY: number
}

export interface Offset {
  x: number
  y: number
}

export interface MinimapSettings {
  enabled: boolean
  style: string
  size: number
  zoom: number
  dotSize: number
  marker: string
  friends: boolean
  party: boolean
  clan: boolean
  aiZones: boolean
  zones: boolean
  border: boolean
  place: Placement
}

export interface StatItems {
  dino: boolean
  health: boolean
  stamina: boolean
  hunger: boolean
  thirst: boolean
  bone: boolean
  injury: boolean
  mutations: boolean
}

export interface StatsSettings {
  enabled: boolean
  attach: boolean
  attachStyle: string
  style: string
  items: StatItems
  place: Placement
  scale: number
}

export interface HudScales {
  compass: number
  compassArc: number
  bars: number
  arcRings: number
}

export interface HudSettings {
  mode: string
  preset: string
  scale: HudScales
  autoSide: boolean
  hideInfo: boolean
  place: Placement
}

export interface DamageColors {
  normal: string
  crit: string
  bone: string
  fracture: string
  incoming: string
}

export interface DamageSettings {
  enabled: boolean
  incoming: boolean
  scale: number
  outline: boolean
  duration: number
  offset: number
  colors: DamageColors
}

export interface OverlaySettings {
  showWithoutGame: boolean
  minimap: MinimapSettings
  stats: StatsSettings
  hud: HudSettings
  voice: boolean
  kills: boolean
  killsPos: Offset
  prime: boolean
  primeAt: Offset
  damageNumbers: DamageSettings
  notifyAt: string
}

export interface Hotkeys {
  settings: string
  bigMap: string
  zoomIn: string
  zoomOut: string
  ptt: string
  menu: string
  hide: string
  cardShare: string
  cardOpen: string
}

export interface VoiceSettings {
  enabled: boolean
  inputDevice: string | null
  outputDevice: string | null
  mode: string
  vadThreshold: number
  micGain: number
  volume: number
  friends: boolean
  muted: boolean
  deafened: boolean
  pan: boolean
  echo: boolean
}

/** The local settings record. Pages edit a copy and send the whole record back. */
export interface Settings {
  rev: number
  autostart: boolean
  overlay: OverlaySettings
  hotkeys: Hotkeys
  voice: VoiceSettings
  crashReports: boolean
}

/**
 * One message of the live feed as it crosses the bridge, before its check: the live reducer
 * (stores/live.ts) checks the fields it reads by contract.json's description (ipc/liveCheck.ts)
 * and then holds it as the type of its kind.
 */
export interface LivePayload {
  type: string
  [key: string]: unknown
}

export type ActorKind = 'player' | 'ai' | 'env'

export interface Actor {
  kind: ActorKind | string
  name?: string
  steamId?: string
  class?: string
  sex?: 'M' | 'F'
  growth?: number
  prime?: boolean
  elder?: boolean
}

export interface KillRecord {
  type?: 'kill'
  id: string
  t: number
  cause: string
  killer?: Actor | null
  victim: Actor
  pos?: { x: number; y: number; z: number } | null
  battle?: string
}

export interface ServerRecord {
  type?: 'server'
  t: number
  name: string
  online: number
  maxPlayers: number
  map: string
  reachable: boolean
  restart?: { at: number; kind: string }
}
