// Key names that the hotkey fields record. They are the host's key texts: a
// single key the host polls by itself, or modifiers and a key joined with "+"
// that the host registers as a global shortcut.

export const hotkeyNames = {
  /** Punctuation and named keys, by the keyboard event's physical key code. */
  punctuation: {
    Equal: '=',
    Minus: '-',
    Comma: ',',
    Period: '.',
    Slash: '/',
    Semicolon: ';',
    Quote: "'",
    BracketLeft: '[',
    BracketRight: ']',
    Backslash: '\\',
    Backquote: '`',
    Space: 'Space',
    Tab: 'Tab',
    Enter: 'Enter',
  } as Record<string, string>,
  /** Keys that work as a hotkey on their own. */
  singleKey: /^(F\d{1,2}|Numpad(\d|Add|Subtract|Multiply|Divide|Decimal)|Insert|Delete|Home|End|PageUp|PageDown|Up|Down|Left|Right)$/,
  /** Keys the game needs: a combination field refuses them as a single key. */
  gameKeys: new Set(['Space', 'Tab', 'Enter', 'W', 'A', 'S', 'D']),
  /** Modifier keys that push-to-talk may use on their own. */
  pttModifiers: {
    AltLeft: 'LAlt',
    AltRight: 'RAlt',
    ControlLeft: 'LCtrl',
    ControlRight: 'RCtrl',
    ShiftLeft: 'LShift',
    ShiftRight: 'RShift',
    CapsLock: 'CapsLock',
  } as Record<string, string>,
  /** Push-to-talk mouse buttons by the pointer event's button number. */
  mouseButtons: { 3: 'Mouse4', 4: 'Mouse5', 1: 'MouseMiddle' } as Record<number, string>,
}

export interface KeyEventLike {
  code: string
  ctrlKey: boolean
  altKey: boolean
  shiftKey: boolean
}

export function keyName(code: string): string | null {
  if (code.startsWith('Key')) return code.slice(3)
  if (code.startsWith('Digit') || code.startsWith('Arrow')) return code.slice(5)
  if (hotkeyNames.singleKey.test(code)) return code
  return Object.hasOwn(hotkeyNames.punctuation, code) ? hotkeyNames.punctuation[code] : null
}

/** "Ctrl+Shift+O" for that press; none for a key without a name (a modifier alone). */
export function comboText(e: KeyEventLike): string | null {
  const key = keyName(e.code)
  if (key === null) return null
  const parts: string[] = []
  if (e.ctrlKey) parts.push('Ctrl')
  if (e.altKey) parts.push('Alt')
  if (e.shiftKey) parts.push('Shift')
  parts.push(key)
  return parts.join('+')
}

export interface ComboWarning {
  block: boolean
  text: string
}

export function comboWarning(text: string): ComboWarning | null {
  if (text.includes('+') && text.length > 1) return null
  if (hotkeyNames.gameKeys.has(text)) return { block: true, text: `${text} là phím game dùng, chọn phím khác` }
  if (hotkeyNames.singleKey.test(text)) return null
  return { block: false, text: `Phím đơn ${text} chỉ nhận khi đang ở game và có thể trùng phím của game` }
}

const PTT_REFUSED = new Set(['Up', 'Down', 'Left', 'Right', 'Enter'])

export function pttKeyName(e: Pick<KeyEventLike, 'code'>): string | null {
  const name = Object.hasOwn(hotkeyNames.pttModifiers, e.code) ? hotkeyNames.pttModifiers[e.code] : keyName(e.code)
  return name === null || PTT_REFUSED.has(name) ? null : name
}

export function mouseButtonName(button: number): string | null {
  return hotkeyNames.mouseButtons[button] ?? null
}
