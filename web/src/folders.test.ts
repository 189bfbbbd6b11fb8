import { describe, expect, it } from 'vitest'
import { importsOf, productSources, type Import, type Sources } from './test/imports'

// The page's top-level folders form a one-way order: a folder may use the folders
// below it, never one that uses it back. ui/ (the kit's primitives) and lib/ (pure
// helpers) sit below everything and use nothing of the app's but the contract's
// types.

const BASE = new Set(['ui', 'lib'])
const BASE_MAY_USE = new Set(['ui', 'lib'])

/** The top-level folder of a module; '.' for the modules at the top itself. */
function folderOf(file: string): string {
  const parts = file.split('/').slice(2)
  return parts.length > 1 ? parts[0] : '.'
}

function crossFolderImports(sources: Sources): Import[] {
  return Object.keys(sources)
    .flatMap((file) => importsOf(sources, file))
    .filter(({ from, to }) => folderOf(from) !== folderOf(to))
}

/** Each group of folders that reach one another, with the imports that tie it, one line per import. */
function folderCycles(sources: Sources): string[][] {
  const edges = crossFolderImports(sources)
  const next = new Map<string, Set<string>>()
  for (const { from, to } of edges) {
    const a = folderOf(from)
    if (!next.has(a)) next.set(a, new Set())
    next.get(a)!.add(folderOf(to))
  }
  const reach = (start: string): Set<string> => {
    const seen = new Set<string>()
    const queue = [...(next.get(start) ?? [])]
    while (queue.length > 0) {
      const folder = queue.pop()!
      if (seen.has(folder)) continue
      seen.add(folder)
      queue.push(...(next.get(folder) ?? []))
    }
    return seen
  }
  const reached = new Map([...next.keys()].map((folder) => [folder, reach(folder)]))
  const groups = new Map<string, string[]>()
  for (const [folder, seen] of reached) {
    if (!seen.has(folder)) continue
    const group = [...seen].filter((other) => reached.get(other)?.has(folder)).sort()
    groups.set(group.join(' '), group)
  }
  return [...groups.values()].map((group) =>
    edges
      .filter(({ from, to }) => group.includes(folderOf(from)) && group.includes(folderOf(to)))
      .map(({ from, to }) => `${folderOf(from)} -> ${folderOf(to)}: ${from} imports ${to}`)
      .sort(),
  )
}

/** Imports by ui/ and lib/ of anything above them; the contract's types excepted. */
function baseReachingUp(sources: Sources): string[] {
  return crossFolderImports(sources)
    .filter(({ from, to, typeOnly }) => BASE.has(folderOf(from)) && !BASE_MAY_USE.has(folderOf(to)) && !(typeOnly && folderOf(to) === 'ipc'))
    .map(({ from, to }) => `${from} imports ${to}`)
}

const fixture = (files: Record<string, string>): Sources =>
  Object.fromEntries(Object.entries(files).map(([path, text]) => [`/src/${path}`, text]))

describe('the order of the page folders', () => {
  it.each<{ name: string; files: Record<string, string>; cycles: string[][] }>([
    {
      name: 'two folders using each other',
      files: {
        'overlay/menu/Panel.tsx': "import { Chooser } from '../../settings/Chooser'",
        'settings/Chooser.tsx': "import { Meter } from '../overlay/hud/Meter'",
        'overlay/hud/Meter.tsx': '',
      },
      cycles: [
        [
          'overlay -> settings: /src/overlay/menu/Panel.tsx imports /src/settings/Chooser.tsx',
          'settings -> overlay: /src/settings/Chooser.tsx imports /src/overlay/hud/Meter.tsx',
        ],
      ],
    },
    {
      name: 'a loop through three folders, closed by a type import',
      files: {
        'a/one.ts': "import { two } from '../b/two'",
        'b/two.ts': "export { three } from '../c/three'",
        'c/three.ts': "import type { One } from '../a/one'",
      },
      cycles: [
        [
          'a -> b: /src/a/one.ts imports /src/b/two.ts',
          'b -> c: /src/b/two.ts imports /src/c/three.ts',
          'c -> a: /src/c/three.ts imports /src/a/one.ts',
        ],
      ],
    },
    {
      name: 'a loop closed by a module loaded on demand',
      files: { 'a/one.ts': "import { two } from '../b/two'", 'b/two.ts': "const one = () => import('../a/one')" },
      cycles: [['a -> b: /src/a/one.ts imports /src/b/two.ts', 'b -> a: /src/b/two.ts imports /src/a/one.ts']],
    },
    {
      name: 'a one-way chain, and a folder importing itself',
      files: {
        'a/one.ts': "import { two } from '../b/two'\nimport { inner } from './inner'",
        'a/inner.ts': "import { one } from './one'",
        'b/two.ts': "import { three } from '../c/three'",
        'c/three.ts': '',
      },
      cycles: [],
    },
  ])('finds $name', ({ files, cycles }) => {
    expect(folderCycles(fixture(files))).toEqual(cycles)
  })

  it('has no cycle between the folders of the page', () => {
    expect(folderCycles(productSources)).toEqual([])
  })
})

describe('the kit and the pure helpers', () => {
  it.each<{ name: string; files: Record<string, string>; bad: string[] }>([
    {
      name: 'the kit using the bridge',
      files: { 'ui/x.tsx': "import { commands } from '../ipc/commands'", 'ipc/commands.ts': '' },
      bad: ['/src/ui/x.tsx imports /src/ipc/commands.ts'],
    },
    {
      name: 'a helper using a store',
      files: { 'lib/x.ts': "import { useNow } from '../stores/pause'", 'stores/pause.ts': '' },
      bad: ['/src/lib/x.ts imports /src/stores/pause.ts'],
    },
    {
      name: 'the kit using a type of a feature',
      files: { 'ui/x.tsx': "import type { Spot } from '../hud/placement'", 'hud/placement.ts': '' },
      bad: ['/src/ui/x.tsx imports /src/hud/placement.ts'],
    },
    {
      name: 'the kit using a package, a helper and a contract type',
      files: {
        'ui/x.tsx': "import { cva } from 'class-variance-authority'\nimport {\n  pad2,\n} from '../lib/format'\nimport type { Ban } from '../ipc/types'",
        'lib/format.ts': '',
        'ipc/types.ts': '',
      },
      bad: [],
    },
  ])('tell $name', ({ files, bad }) => {
    expect(baseReachingUp(fixture(files))).toEqual(bad)
  })

  it('use nothing of the app above them', () => {
    expect(baseReachingUp(productSources)).toEqual([])
  })
})
