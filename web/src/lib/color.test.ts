import { describe, expect, it } from 'vitest'
import { hexToHsv, hsvToHex, parseHexColor } from './color'

describe('parseHexColor', () => {
  it.each([
    ['ABC', '#aabbcc'],
    ['#ABC', '#aabbcc'],
    ['  #D9BB72 ', '#d9bb72'],
    ['d9bb72', '#d9bb72'],
    ['#12', null],
    ['#1234', null],
    ['#12345', null],
    ['#1234567', null],
    ['#ggg', null],
    ['##abc', null],
    ['', null],
    ['#', null],
  ])('%j reads as %j', (text, expected) => {
    expect(parseHexColor(text)).toBe(expected)
  })
})

describe('hexToHsv and hsvToHex', () => {
  it.each([
    ['#ff0000', 0, 1, 1],
    ['#00ff00', 120, 1, 1],
    ['#0000ff', 240, 1, 1],
    ['#ff00ff', 300, 1, 1],
    ['#000000', 0, 0, 0],
    ['#ffffff', 0, 0, 1],
    ['#808080', 0, 0, 128 / 255],
    ['#ff8000', 60 * (128 / 255), 1, 1],
  ])('%s is hue %d, saturation %d, value %d', (hex, h, s, v) => {
    const hsv = hexToHsv(hex)
    expect(hsv.h).toBeCloseTo(h, 9)
    expect(hsv.s).toBeCloseTo(s, 9)
    expect(hsv.v).toBeCloseTo(v, 9)
    expect(hsvToHex(h, s, v)).toBe(hex)
  })

  it('gives back every preset-like colour it reads, digit for digit', () => {
    // Channels on a coarse grid, mixed so every hue sector and grey is met.
    const levels = [0, 17, 64, 127, 128, 200, 254, 255]
    for (const r of levels)
      for (const g of levels)
        for (const b of levels) {
          const hex = `#${[r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('')}`
          const { h, s, v } = hexToHsv(hex)
          expect(hsvToHex(h, s, v)).toBe(hex)
        }
  })

  it('keeps black whatever the hue, and wraps the hue at 360', () => {
    expect(hsvToHex(217, 0.6, 0)).toBe('#000000')
    expect(hsvToHex(360, 1, 1)).toBe('#ff0000')
  })
})
