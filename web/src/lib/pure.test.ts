import { describe, expect, it } from 'vitest'

// lib/ holds helpers that know nothing of the host or the product's features;
// whatever talks to the host or keeps its state lives in ipc/ and stores/.
// The records' types may be named.
const sources = import.meta.glob(['./*.ts', './*.tsx', '!./*.test.*'], { query: '?raw', import: 'default', eager: true })

describe('lib/', () => {
  it('imports only packages, itself and the records\' types', () => {
    expect(Object.keys(sources).length).toBeGreaterThan(3)
    const outside = Object.entries(sources).flatMap(([file, text]) =>
      [...String(text).matchAll(/^import\s+(?!type\s)[^;]*?from\s+'(\.\.\/[^']*)'/gm)].map((m) => `${file}: ${m[1]}`),
    )
    expect(outside).toEqual([])
  })
})
