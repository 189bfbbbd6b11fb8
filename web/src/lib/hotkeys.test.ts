import { describe, expect, it } from 'vitest'
import contract from '../ipc/contract.json'
import type { Hotkeys } from '../ipc/types'
import { bindHotkey, defaultHotkeys, hotkeyConflict, hotkeyLabels, hotkeysAtDefaults, resetHotkeys, type HotkeyName } from './hotkeys'

const stored = (): Hotkeys => ({ ...(contract.settingsDefaults.hotkeys as Hotkeys) })

describe('hotkeyConflict', () => {
  it.each<[string, HotkeyName, string, string | null]>([
    ['a key only push-to-talk has', 'bigMap', 'T', 'Phím nhấn để nói'],
    ['the key the action already has', 'bigMap', 'M', null],
    ['a free key', 'bigMap', 'F10', null],
    ["another overlay action's key", 'zoomIn', 'F8', 'Menu overlay trong game'],
    ['a combination held by another action', 'menu', 'Ctrl+Shift+O', 'Chỉnh overlay'],
    ["push-to-talk on an overlay action's key", 'ptt', 'M', 'Bản đồ lớn'],
    ['push-to-talk on its own key', 'ptt', 'T', null],
  ])('%s', (_, action, key, expected) => {
    expect(hotkeyConflict(stored(), action, key)).toBe(expected)
  })

  it('names the first action in row order when a hand-edited file has a key twice', () => {
    const hotkeys = { ...stored(), zoomOut: 'F9', cardOpen: 'F9' }
    expect(hotkeyConflict(hotkeys, 'menu', 'F9')).toBe('Ẩn/hiện overlay tạm thời')
  })
})

describe('bindHotkey', () => {
  it('refuses a taken key with the sentence the user reads, and leaves the record alone', () => {
    const before = stored()
    expect(bindHotkey(before, 'bigMap', 'T')).toEqual({ ok: false, error: 'T đang dùng cho "Phím nhấn để nói", chọn phím khác' })
    expect(before).toEqual(stored())
  })

  it('binds a free key to that action only', () => {
    const result = bindHotkey(stored(), 'cardOpen', 'F10')
    expect(result).toEqual({ ok: true, hotkeys: { ...stored(), cardOpen: 'F10' } })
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

describe('resetHotkeys', () => {
  it.each<[string, Partial<Hotkeys>, string | null]>([
    ['push-to-talk on a default another key has left', { bigMap: 'K', ptt: 'M' }, 'M đang dùng cho "Phím nhấn để nói", chọn phím khác'],
    ['push-to-talk on a combination default', { settings: 'F12', ptt: 'Ctrl+Shift+O' }, 'Ctrl+Shift+O đang dùng cho "Phím nhấn để nói", chọn phím khác'],
    ['push-to-talk already sharing its default with the action', { ptt: 'F9' }, 'F9 đang dùng cho "Phím nhấn để nói", chọn phím khác'],
    ['push-to-talk on a key no default uses', { bigMap: 'K', menu: 'F1', ptt: 'LAlt' }, null],
  ])('%s', (_, changed, refusal) => {
    const before = { ...stored(), ...changed }
    const result = resetHotkeys(before)
    if (refusal === null) expect(result).toEqual({ ok: true, hotkeys: { ...stored(), ptt: before.ptt } })
    else expect(result).toEqual({ ok: false, error: refusal })
  })
})
