// Writes the page's live message types from contract.json's "live", the one
// record of what the host's codec sends, and the same description as data for the check of a
// message's fields (liveCheck.ts). The output is checked in as live.gen.ts; its test fails
// when the two differ (`npx vitest run src/ipc/liveTypes.test.ts -u` writes it again). Object
// types, not interfaces, so a record passes where a page takes any object.

export interface LiveDescriptionSource {
  kinds: Record<string, Record<string, string>>
  records: Record<string, Record<string, string>>
  enums: Record<string, string[]>
}

const tsType = (type: string) => type.replaceAll('integer', 'number')

function fieldLines(fields: Record<string, string>, indent: string): string[] {
  return Object.entries(fields).map(([key, type]) => `${indent}${key}: ${tsType(type)}`)
}

/** One object type: its name and its fields as the description writes them. */
export const typeLines = (name: string, fields: Record<string, string>) => [`export type ${name} = {`, ...fieldLines(fields, '  '), '}']

/** Sections of a description as the lines of an object literal, their entries as JSON. */
export function sectionLines<D, K extends keyof D & string>(description: D, sections: K[]): string[] {
  return sections.flatMap((section) => [
    `  ${section}: {`,
    ...Object.entries(description[section] as Record<string, unknown>).map(([name, value]) => `    ${JSON.stringify(name)}: ${JSON.stringify(value)},`),
    '  },',
  ])
}

const typeName = (kind: string) => kind.replace(/(^|-)(\w)/g, (_m, _d, c: string) => c.toUpperCase()) + 'Message'

export function liveTypesSource(live: LiveDescriptionSource): string {
  const out = [
    '// Made by liveTypes.ts from contract.json\'s "live"; edit that, then run',
    '// `npx vitest run src/ipc/liveTypes.test.ts -u`.',
    '',
  ]
  for (const [name, texts] of Object.entries(live.enums)) {
    out.push(`export type ${name} = ${texts.map((t) => `'${t}'`).join(' | ')}`, '')
  }
  for (const [name, fields] of Object.entries(live.records)) {
    out.push(...typeLines(name, fields), '')
  }
  for (const [kind, fields] of Object.entries(live.kinds)) {
    out.push(`export type ${typeName(kind)} = {`, `  type: '${kind}'`, ...fieldLines(fields, '  '), '}', '')
  }
  out.push(
    '/** Each record by its name. */',
    'export type LiveRecords = {',
    ...Object.keys(live.records).map((name) => `  ${name}: ${name}`),
    '}',
    '',
    '/** Each kind of live message by its "type". */',
    'export type LiveKinds = {',
    ...Object.keys(live.kinds).map((kind) => `  '${kind}': ${typeName(kind)}`),
    '}',
    '',
    'export type LiveType = keyof LiveKinds',
    'export type LiveMessage = LiveKinds[LiveType]',
    '',
    '/** The description these types are made from, as data: each owner\'s fields and their types as written. */',
    'export const liveFields = {',
    ...sectionLines(live, ['kinds', 'records', 'enums']),
    '}',
    '',
  )
  return out.join('\n')
}
