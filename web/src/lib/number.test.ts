import { describe, expect, it } from 'vitest'
import { productSources } from '../test/imports'
import { formatNumber } from './number'

describe('formatNumber', () => {
  it.each([
    [45000, 0, 0, '45.000'],
    [1000, 0, 0, '1.000'],
    [36500.4, 0, 0, '36.500'],
    [1234567.891, 1, 0, '1.234.567,9'],
    [12.34, 1, 0, '12,3'],
    [3, 1, 0, '3'],
    [1.5, 2, 2, '1,50'],
    [2, 1, 1, '2,0'],
    [-5000, 0, 0, '\u22125.000'],
    [-12.34, 1, 0, '\u221212,3'],
    [-0.04, 1, 0, '0'],
    [0, 0, 0, '0'],
  ])('formatNumber(%d, %i, %i) = %s', (value, digits, fixed, text) => {
    expect(formatNumber(value, digits, fixed)).toBe(text)
  })
})

// A page that writes a number by its own means (the engine's default form with a decimal point, a
// hand-made decimal comma, a locale format of its own) drifts from the one form the player reads
// everywhere else: "45.000 coin" on one page and "45000" or "1.5 km" on the next.
const OWN_FORMS: [string, RegExp][] = [
  ['a locale format of its own', /\bIntl\.NumberFormat\b|\.toLocaleString\(/],
  ['a decimal point (toFixed)', /\.toFixed\(/],
  ['a hand-made decimal comma', /replace\(\s*'\.'\s*,\s*','\s*\)/],
]
// Numbers that no player reads: a style value and a lookup key.
const NOT_READ = new Set(['/src/lib/framePump.ts', '/src/map/zones.ts'])

describe('one number format', () => {
  it('is written by formatNumber alone', () => {
    const found: string[] = []
    for (const [file, text] of Object.entries(productSources)) {
      if (file === '/src/lib/number.ts' || NOT_READ.has(file)) continue
      text.split('\n').forEach((line, i) => {
        for (const [what, pattern] of OWN_FORMS) if (pattern.test(line)) found.push(`${file}:${i + 1} ${what}: ${line.trim()}`)
      })
    }
    expect(found).toEqual([])
  })
})
