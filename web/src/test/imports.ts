// The page's own modules read as text, and the imports between them: what the
// checks of the page's shape walk. Tests and their fixtures are left out; they
// may reach anywhere.

export type Sources = Readonly<Record<string, string>>

export const productSources = import.meta.glob(['/src/**/*.ts', '/src/**/*.tsx', '!/src/**/*.test.*', '!/src/test/**'], {
  query: '?raw',
  import: 'default',
  eager: true,
}) as Sources

export interface Import {
  /** The importing module's path, for example /src/overlay/Blocks.tsx. */
  from: string
  to: string
  /** `import type` / `export type`: gone from the built page. */
  typeOnly: boolean
}

function resolve(sources: Sources, from: string, target: string): string | null {
  const parts = from.split('/').slice(0, -1)
  for (const segment of target.split('/')) {
    if (segment === '..') parts.pop()
    else if (segment !== '.') parts.push(segment)
  }
  const base = parts.join('/')
  return [base, `${base}.ts`, `${base}.tsx`].find((path) => path in sources) ?? null
}

// Static imports and re-exports, and import() of a module loaded on demand. A statement
// runs up to its own specifier: across the lines of its braces, never into the next one.
const IMPORT = /^(?:import|export)\s+(type\s)?(?:(?!^(?:import|export)\b)[^'"])*?from\s+'(\.[^']*)'|\bimport\(\s*'(\.[^']*)'\s*\)/gm

/** The imports of one module that resolve to another of the given modules. */
export function importsOf(sources: Sources, file: string): Import[] {
  const found: Import[] = []
  for (const m of sources[file].matchAll(IMPORT)) {
    const to = resolve(sources, file, m[2] ?? m[3])
    if (to) found.push({ from: file, to, typeOnly: m[1] !== undefined })
  }
  return found
}
