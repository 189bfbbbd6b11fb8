import { describe, expect, it } from 'vitest'
import { importsOf, productSources } from '../test/imports'

// The overlay sits over the game and loads only what it draws: nothing the
// launcher alone uses may be reachable from its entry.
function reachable(entry: string): Set<string> {
  const seen = new Set<string>()
  const queue = [entry]
  while (queue.length > 0) {
    const file = queue.pop()!
    if (seen.has(file)) continue
    seen.add(file)
    for (const { to, typeOnly } of importsOf(productSources, file)) if (!typeOnly) queue.push(to)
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
