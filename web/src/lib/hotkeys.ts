// The overlay's hotkeys: their defaults, their names, and the check the
// launcher's hotkey rows make before a captured key is saved (the host stores
// any key texts, so that check is the one place that keeps two actions off one
// key).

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
export function hotkeyConflict(hotkeys: Hotkeys, action: OverlayHotkey, key: string): string | null {
  if (hotkeys.ptt === key) return PTT_LABEL
  for (const [other, label] of hotkeyLabels) if (other !== action && hotkeys[other] === key) return label
  return null
}

export function conflictText(key: string, label: string): string {
  return `${key} đang dùng cho "${label}", chọn phím khác`
}

export function hotkeysAtDefaults(hotkeys: Hotkeys): boolean {
  return hotkeyLabels.every(([k]) => hotkeys[k] === defaultHotkeys[k])
}
