import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { describe, expect, it } from 'vitest'
import { dropWoffFallbacks } from './woff2Only'

const require = createRequire(import.meta.url)

describe('font faces', () => {
  it('keeps only the woff2 source of every face the pages import', () => {
    const css = readFileSync(require.resolve('@fontsource/be-vietnam-pro/400.css'), 'utf8')
    const out = dropWoffFallbacks(css)
    const sources = [...out.matchAll(/src:([^;]*);/g)].map((m) => m[1].trim())
    expect(sources.length).toBe((css.match(/@font-face/g) ?? []).length)
    for (const src of sources) expect(src).toMatch(/^url\(\.\/files\/[\w-]+\.woff2\) format\('woff2'\)$/)
    expect(out.replace(/src:[^;]*;/g, '')).toBe(css.replace(/src:[^;]*;/g, ''))
  })
})
