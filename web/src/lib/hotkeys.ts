// The overlay's hotkeys: their defaults, their names, and the one check that
// keeps two actions off one key. A key taken twice would leave one action dead,
// so the host refuses such a save; every place that captures a key (the overlay
// settings, the in-game menu, push-to-talk) binds through `bindHotkey` so the
// player hears which action holds the key before anything is sent.

import type { Hotkeys } from '../ipc/types'

export type HotkeyName = keyof Hotkeys
export type OverlayHotkey = Exclude<HotkeyName, 'ptt'>

/** The eight overlay hotkeys' defaults, in the order the reset hint lists them. */
export const defaultHotkeys: Readonly<Record<OverlayHotkey, string>> = {
  menu: 'F8',
  hide: 'F9',
  settings: 'Ctrl+Shift+O',
  bigMap: 'M',
  zoomIn: 'Alt+=',
  zoomOut: 'Alt+-',
  cardShare: 'F6',
  cardOpen: 'F7',
}

export const DEFAULT_PTT = 'T'
export const PTT_LABEL = 'Phím nhấn để nói'

/** The overlay hotkeys' names, in row order. */
export const hotkeyLabels: readonly (readonly [OverlayHotkey, string])[] = [
  ['menu', 'Menu overlay trong game'],
  ['hide', 'Ẩn/hiện overlay tạm thời'],
  ['settings', 'Chỉnh overlay'],
  ['bigMap', 'Bản đồ lớn'],
  ['zoomIn', 'Phóng to minimap'],
  ['zoomOut', 'Thu nhỏ minimap'],
  ['cardShare', 'Chia sẻ thẻ hồ sơ cho người gần'],
  ['cardOpen', 'Mở thẻ vừa nhận'],
]

/** The name of the other action already on `key`, or null when it is free for `action`. */
export function hotkeyConflict(hotkeys: Hotkeys, action: HotkeyName, key: string): string | null {
  if (action !== 'ptt' && hotkeys.ptt === key) return PTT_LABEL
  for (const [other, label] of hotkeyLabels) if (other !== action && hotkeys[other] === key) return label
  return null
}

export function conflictText(key: string, label: string): string {
  return `${key} đang dùng cho "${label}", chọn phím khác`
}

export type BindResult = { ok: true; hotkeys: Hotkeys } | { ok: false; error: string }

/** `hotkeys` with `action` on `key`, or the text that refuses it because another action has the key. */
export function bindHotkey(hotkeys: Hotkeys, action: HotkeyName, key: string): BindResult {
  const taken = hotkeyConflict(hotkeys, action, key)
  if (taken !== null) return { ok: false, error: conflictText(key, taken) }
  return { ok: true, hotkeys: { ...hotkeys, [action]: key } }
}

/**
 * `hotkeys` with the eight overlay keys back at their defaults (push-to-talk
 * stays), or the refusal when push-to-talk sits on one of those defaults.
 */
export function resetHotkeys(hotkeys: Hotkeys): BindResult {
  if (Object.values(defaultHotkeys).includes(hotkeys.ptt)) return { ok: false, error: conflictText(hotkeys.ptt, PTT_LABEL) }
  return { ok: true, hotkeys: { ...hotkeys, ...defaultHotkeys } }
}

export function hotkeysAtDefaults(hotkeys: Hotkeys): boolean {
  return hotkeyLabels.every(([k]) => hotkeys[k] === defaultHotkeys[k])
}
