import { describe, expect, it } from 'vitest'

// The overlay sits over the game and loads only what it draws: nothing the
// launcher alone uses may be reachable from its entry.
const sources = import.meta.glob(['/src/**/*.ts', '/src/**/*.tsx', '!/src/**/*.test.*', '!/src/test/**'], {
  query: '?raw',
  import: 'default',
  eager: true,
}) as Record<string, string>

function resolve(from: string, target: string): string | null {
  const parts = from.split('/').slice(0, -1)
  for (const segment of target.split('/')) {
    if (segment === '..') parts.pop()
    else if (segment !== '.') parts.push(segment)
  }
  const base = parts.join('/')
  return [base, `${base}.ts`, `${base}.tsx`].find((path) => path in sources) ?? null
}

function reachable(entry: string): Set<string> {
  const seen = new Set<string>()
  const queue = [entry]
  while (queue.length > 0) {
    const file = queue.pop()!
    if (seen.has(file)) continue
    seen.add(file)
    for (const m of sources[file].matchAll(/^(?:import|export)\s+(?!type\s)[^;]*?from\s+'(\.[^']*)'/gm)) {
      const next = resolve(file, m[1])
      if (next) queue.push(next)
    }
  }
  return seen
}

describe('the overlay entry', () => {
  it('reaches none of the launcher\'s modules', () => {
    const files = reachable('/src/overlay/main.tsx')
    expect(files.has('/src/overlay/start.tsx')).toBe(true)
    expect(files.has('/src/page.tsx')).toBe(true)
    expect([...files].filter((f) => f.startsWith('/src/launcher/'))).toEqual([])
  })

  it('is told apart from the launcher\'s entry, which reaches its shell', () => {
    expect(reachable('/src/launcher/main.tsx').has('/src/launcher/LauncherShell.tsx')).toBe(true)
  })
})
