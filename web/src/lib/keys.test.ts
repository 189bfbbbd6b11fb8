import { describe, expect, it } from 'vitest'
import { comboText, comboWarning, keyName, mouseButtonName, pttKeyName, type KeyEventLike } from './keys'

const press = (code: string, mods: Partial<KeyEventLike> = {}): KeyEventLike => ({
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
})

// The host's reading of a single-key text into a virtual-key code: the host
// polls such keys itself and hands every other text to its shortcut parser.
function hostParseSingleKey(text: string): number | null {
  const t = text.trim()
  if (!t || (t.includes('+') && t !== '+')) return null
  if (t.length === 1) {
    if (/[a-z]/i.test(t)) return t.toUpperCase().charCodeAt(0)
    if (/[0-9]/.test(t)) return t.charCodeAt(0)
    const punct: Record<string, number> = { "'": 222, '+': 187, '=': 187, ',': 188, '-': 189, '.': 190, '/': 191, ';': 186, '[': 219, '\\': 220, ']': 221, '`': 192 }
    return punct[t] ?? null
  }
  const f = /^F(-?\d+)$/.exec(t)
  if (f) return Number(f[1]) >= 1 && Number(f[1]) <= 24 ? 111 + Number(f[1]) : null
  const pad = /^Numpad(-?\d+)$/.exec(t)
  if (pad) return Number(pad[1]) >= 0 && Number(pad[1]) <= 9 ? 0x60 + Number(pad[1]) : null
  const named: Record<string, number> = {
    Up: 38, Down: 40, Left: 37, Right: 39, Home: 36, End: 35, PageUp: 33, PageDown: 34, Insert: 45, Delete: 46,
    NumpadAdd: 107, NumpadSubtract: 109, NumpadMultiply: 106, NumpadDivide: 111, NumpadDecimal: 110,
  }
  return named[t] ?? null
}

// Every physical key code a keyboard event can carry that the fields may see.
const CODES = [
  ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'.split('').map((c) => `Key${c}`),
  ...'0123456789'.split('').map((d) => `Digit${d}`),
  ...Array.from({ length: 24 }, (_, i) => `F${i + 1}`),
  ...'0123456789'.split('').map((d) => `Numpad${d}`),
  'NumpadAdd', 'NumpadSubtract', 'NumpadMultiply', 'NumpadDivide', 'NumpadDecimal', 'NumpadEnter', 'NumpadEqual',
  'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Insert', 'Delete', 'Home', 'End', 'PageUp', 'PageDown',
  'Equal', 'Minus', 'Comma', 'Period', 'Slash', 'Semicolon', 'Quote', 'BracketLeft', 'BracketRight', 'Backslash',
  'Backquote', 'Space', 'Tab', 'Enter', 'Escape', 'Backspace', 'CapsLock', 'ShiftLeft', 'ShiftRight', 'ControlLeft',
  'ControlRight', 'AltLeft', 'AltRight', 'MetaLeft', 'ContextMenu', 'PrintScreen', 'IntlBackslash',
]

describe('keyName', () => {
  it.each([
    ['KeyW', 'W'],
    ['Digit5', '5'],
    ['ArrowUp', 'Up'],
    ['F8', 'F8'],
    ['F24', 'F24'],
    ['Numpad5', 'Numpad5'],
    ['NumpadDecimal', 'NumpadDecimal'],
    ['PageUp', 'PageUp'],
    ['Equal', '='],
    ['Backslash', '\\'],
    ['Space', 'Space'],
    ['Escape', null],
    ['ShiftLeft', null],
    ['NumpadEnter', null],
    ['IntlBackslash', null],
  ])('%s -> %s', (code, name) => {
    expect(keyName(code)).toBe(name)
  })

  it('gives only single keys that the host polls, or game keys that the fields refuse', () => {
    for (const code of CODES) {
      const name = keyName(code)
      if (name === null) continue
      const refused = comboWarning(name)?.block === true
      expect({ code, name, accepted: refused || hostParseSingleKey(name) !== null }).toEqual({ code, name, accepted: true })
    }
  })

  it('never turns a combination into a host single key', () => {
    for (const code of CODES) {
      const text = comboText(press(code, { ctrlKey: true, altKey: true }))
      if (text !== null) expect(hostParseSingleKey(text)).toBeNull()
    }
  })

  it('matches the default hotkeys of the settings', () => {
    expect(comboText(press('KeyO', { ctrlKey: true, shiftKey: true }))).toBe('Ctrl+Shift+O')
    expect(comboText(press('Equal', { altKey: true }))).toBe('Alt+=')
    expect(comboText(press('Minus', { altKey: true }))).toBe('Alt+-')
    expect(['M', 'F8', 'F9', 'F6', 'F7', 'T'].map((k) => hostParseSingleKey(k) !== null)).toEqual(Array(6).fill(true))
  })
})

describe('comboText', () => {
  it.each([
    [press('KeyO', { shiftKey: true, ctrlKey: true }), 'Ctrl+Shift+O'],
    [press('KeyK', { altKey: true, shiftKey: true, ctrlKey: true }), 'Ctrl+Alt+Shift+K'],
    [press('F8'), 'F8'],
    [press('ControlLeft', { ctrlKey: true }), null],
    [press('MetaLeft'), null],
  ])('%j -> %s', (e, text) => {
    expect(comboText(e)).toBe(text)
  })
})

describe('comboWarning', () => {
  it.each([
    ['W', { block: true, text: 'W là phím game dùng, chọn phím khác' }],
    ['Space', { block: true, text: 'Space là phím game dùng, chọn phím khác' }],
    ['F9', null],
    ['PageDown', null],
    ['M', { block: false, text: 'Phím đơn M chỉ nhận khi đang ở game và có thể trùng phím của game' }],
    ['Alt+=', null],
    ['Ctrl+W', null],
    ['+', { block: false, text: 'Phím đơn + chỉ nhận khi đang ở game và có thể trùng phím của game' }],
  ])('%s', (text, warning) => {
    expect(comboWarning(text)).toEqual(warning)
  })
})

describe('push-to-talk names', () => {
  it.each([
    ['ControlRight', 'RCtrl'],
    ['ShiftLeft', 'LShift'],
    ['CapsLock', 'CapsLock'],
    ['KeyT', 'T'],
    ['ArrowUp', null],
    ['Enter', null],
    ['Escape', null],
  ])('%s -> %s', (code, name) => {
    expect(pttKeyName({ code })).toBe(name)
  })

  it.each([
    [1, 'MouseMiddle'],
    [3, 'Mouse4'],
    [4, 'Mouse5'],
    [0, null],
    [2, null],
  ])('mouse button %i -> %s', (button, name) => {
    expect(mouseButtonName(button)).toBe(name)
  })
})
