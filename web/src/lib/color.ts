// Colours as the settings store them: "#" and six lower-case hex digits, with
// the hue, saturation and value the colour picker edits.

export interface Hsv {
  /** Degrees, 0..360. */
  h: number
  /** 0..1. */
  s: number
  /** 0..1. */
  v: number
}

/** The #rrggbb form of a typed colour ("ABC", "#a1b2c3", " #FFF "), or null when it is not one. */
export function parseHexColor(text: string): string | null {
  let t = text.trim().toLowerCase()
  if (!t.startsWith('#')) t = `#${t}`
  if (/^#[0-9a-f]{3}$/.test(t)) t = `#${t[1]}${t[1]}${t[2]}${t[2]}${t[3]}${t[3]}`
  return /^#[0-9a-f]{6}$/.test(t) ? t : null
}

export function hexToHsv(hex: string): Hsv {
  const channel = (i: number) => parseInt(hex.slice(1 + i * 2, 3 + i * 2), 16) / 255
  const [r, g, b] = [channel(0), channel(1), channel(2)]
  const max = Math.max(r, g, b)
  const min = Math.min(r, g, b)
  const d = max - min
  let h = 0
  if (d !== 0) {
    if (max === r) h = 60 * (((g - b) / d + 6) % 6)
    else if (max === g) h = 60 * ((b - r) / d + 2)
    else h = 60 * ((r - g) / d + 4)
  }
  return { h, s: max === 0 ? 0 : d / max, v: max }
}

export function hsvToHex(h: number, s: number, v: number): string {
  const channel = (n: number) => {
    const k = (n + h / 60) % 6
    const c = v - v * s * Math.max(0, Math.min(k, 4 - k, 1))
    return Math.round(c * 255)
      .toString(16)
      .padStart(2, '0')
  }
  return `#${channel(5)}${channel(3)}${channel(1)}`
}
