// The only place in the pages that spells the host's command and event names
// (contract.json records them for the checks on both sides).
// Two commands are not here: "garage" is wrapped by webApi (ipc/webApi.ts), and the dino files
// that "dino_asset" answers come raw through the host's "/dino-asset" route (ipc/dinoAsset.ts).
// Two events are followed directly: "overlay://ping" by the error reporting and "main://visible"
// by the launcher's start-up.
//
// Nothing here handles errors: a failed command rejects with the host's error
// value unchanged (a short Vietnamese sentence for the program's own commands).

import { invoke, listen, type Unlisten } from './shell'
import type {
  AudioDevices,
  AuthStatus,
  KillRecord,
  LivePayload,
  LiveStatus,
  ServerRecord,
  Settings,
  UpdateInfo,
  VoiceStatus,
} from './types'

export const commands = {
  authStatus: () => invoke<AuthStatus>('auth_status'),
  login: () => invoke<AuthStatus>('login'),
  logout: () => invoke<void>('logout'),
  getSettings: () => invoke<Settings>('get_settings'),
  defaultSettings: () => invoke<Settings>('default_settings'),
  // `basedOn`: the record the edits were made on; the host then keeps the other window's changes made since.
  saveSettings: (settings: Settings, basedOn?: Settings) =>
    invoke<Settings>('save_settings', basedOn ? { settings, basedOn } : { settings }),
  webBase: () => invoke<string>('web_base'),
  liveStatus: () => invoke<LiveStatus>('live_status'),
  serverStatus: () => invoke<ServerRecord>('server_status'),
  recentKills: (n: number) => invoke<KillRecord[]>('recent_kills', { n }),
  audioDevices: () => invoke<AudioDevices>('audio_devices'),
  setOverlayEdit: (on: boolean) => invoke<void>('set_overlay_edit', { on }),
  setOverlayMenu: (on: boolean) => invoke<void>('set_overlay_menu', { on }),
  setOverlayBigMap: (on: boolean) => invoke<void>('set_overlay_bigmap', { on }),
  setOverlayTyping: (on: boolean) => invoke<void>('set_overlay_typing', { on }),
  /** While on, the next Escape over a mode comes to the page as the hotkey "escape" instead of ending the mode. */
  setOverlayEscape: (on: boolean) => invoke<void>('set_overlay_escape', { on }),
  /** A microphone level meter is on screen (true) or no longer (false); without one, push-to-talk lets the microphone sleep. */
  setVoiceMeter: (on: boolean) => invoke<void>('set_voice_meter', { on }),
  openUrl: (url: string) => invoke<void>('open_url', { url }),
  checkUpdate: () => invoke<UpdateInfo>('check_update'),
  installUpdate: () => invoke<void>('install_update'),
  reportError: (kind: string, message: string, stack: string | null, context: unknown) =>
    invoke<void>('report_error', { kind, message, stack, context }),
  sendLog: (note: string, context: unknown) => invoke<string>('send_log', { note, context }),
  elevatedNotice: () => invoke<boolean>('elevated_notice'),
  dismissElevatedNotice: () => invoke<void>('dismiss_elevated_notice'),
  overlayPong: () => invoke<void>('overlay_pong'),
  /** False where the desktop cannot carry the overlay (a Wayland session without XWayland). */
  overlayAvailable: () => invoke<boolean>('overlay_available'),
}

export type Handler<T> = (payload: T) => void
export type Subscribe<T> = (handler: Handler<T>) => Promise<Unlisten>

function on<T>(event: string): Subscribe<T> {
  return (handler) => listen<T>(event, handler)
}

export type HotkeyAction = 'zoomIn' | 'zoomOut' | 'cardShare' | 'cardOpen' | 'escape'

export const events = {
  live: on<LivePayload>('live://msg'),
  liveStatus: on<LiveStatus>('live://status'),
  voice: on<VoiceStatus>('voice://state'),
  overlayVisible: on<boolean>('overlay://visible'),
  overlayEdit: on<boolean>('overlay://edit'),
  hotkey: on<HotkeyAction>('overlay://hotkey'),
  bigMap: on<boolean>('overlay://bigmap'),
  // The event carries no payload; handlers always get null.
  hide: ((handler: Handler<null>) => listen('overlay://hide', () => handler(null))) as Subscribe<null>,
  overlayMenu: on<boolean>('overlay://menu'),
  authChanged: on<AuthStatus>('auth://changed'),
  gameElevated: on<boolean>('game://elevated'),
  settingsChanged: on<Settings>('settings://changed'),
  // A report of a problem that could neither be sent nor kept to send later: the player's text.
}

/** Followed by the entry only. */
export const OVERLAY_PING = 'overlay://ping'
export const MAIN_VISIBLE = 'main://visible'
