import { describe, expect, it } from 'vitest'
import contract from '../ipc/contract.json'
import type { Hotkeys } from '../ipc/types'
import { conflictText, defaultHotkeys, hotkeyConflict, hotkeyLabels, hotkeysAtDefaults, type OverlayHotkey } from './hotkeys'

const stored = (): Hotkeys => ({ ...(contract.settingsDefaults.hotkeys as Hotkeys) })

describe('hotkeyConflict', () => {
  it.each<[string, OverlayHotkey, string, string | null]>([
    ['a key only push-to-talk has', 'bigMap', 'T', 'Phím nhấn để nói'],
    ['the key the action already has', 'bigMap', 'M', null],
    ['a free key', 'bigMap', 'F10', null],
    ["another overlay action's key", 'zoomIn', 'F8', 'Menu overlay trong game'],
    ['a combination held by another action', 'menu', 'Ctrl+Shift+O', 'Chỉnh overlay'],
  ])('%s', (_, action, key, expected) => {
    expect(hotkeyConflict(stored(), action, key)).toBe(expected)
  })

  it('names the first action in row order when a hand-edited file has a key twice', () => {
    const hotkeys = { ...stored(), zoomOut: 'F9', cardOpen: 'F9' }
    expect(hotkeyConflict(hotkeys, 'menu', 'F9')).toBe('Ẩn/hiện overlay tạm thời')
  })
})

describe('conflictText', () => {
  it('is the sentence the player reads', () => {
    expect(conflictText('T', 'Phím nhấn để nói')).toBe('T đang dùng cho "Phím nhấn để nói", chọn phím khác')
  })
})

describe('defaults', () => {
  it("are the host's own defaults for the eight overlay keys, listed in row order", () => {
    const host = stored()
    for (const [key] of hotkeyLabels) expect(defaultHotkeys[key]).toBe(host[key])
    expect(hotkeyLabels.map(([k]) => k)).toEqual(Object.keys(defaultHotkeys))
  })

  it('count as unchanged when only push-to-talk differs', () => {
    expect(hotkeysAtDefaults({ ...stored(), ptt: 'LAlt' })).toBe(true)
    expect(hotkeysAtDefaults({ ...stored(), cardShare: 'F10' })).toBe(false)
  })
})
