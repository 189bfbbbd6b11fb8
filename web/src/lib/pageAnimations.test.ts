import { describe, expect, it } from 'vitest'

// Every animation a script is handed stays in this engine until its timeline is taken away, so the
// pages read their animations only through pageAnimations, which does that once they are over.
const sources = import.meta.glob(['../**/*.ts', '../**/*.tsx', '!../**/*.test.*', '!../test/**'], {
  query: '?raw',
  import: 'default',
  eager: true,
})

describe('the page\'s animations', () => {
  it('are read only through pageAnimations', () => {
    expect(Object.keys(sources)).toContain('./pageAnimations.ts')
    const code = (text: string) =>
      text
        .split('\n')
        .filter((line) => !/^\s*(\/\/|\*|\/\*)/.test(line))
        .join('\n')
    const readers = Object.entries(sources)
      .filter(([file, text]) => file !== './pageAnimations.ts' && /\.getAnimations\s*\(/.test(code(String(text))))
      .map(([file]) => file)
    expect(readers).toEqual([])
  })
})
