// Writes the pages' types of the web service's answers from contract.json's "api", the one
// record of what each endpoint the pages read answers, and the same description as data for the
// decoder of an answer (apiCheck.ts). The output is checked in as api.gen.ts; its test fails when
// the two differ (`npx vitest run src/ipc/apiTypes.test.ts -u` writes it again).

import { sectionLines, typeLines } from './liveTypes'

export interface ApiDescriptionSource {
  endpoints: Record<string, string>
  records: Record<string, Record<string, string>>
}

/** A field's type as written, without the value it takes when missing. */
export const writtenType = (type: string) => type.split(' = ')[0]

export function apiTypesSource(api: ApiDescriptionSource): string {
  const fields = (record: Record<string, string>) =>
    Object.fromEntries(Object.entries(record).map(([key, type]) => [key, writtenType(type)]))
  const out = [
    '// Made by apiTypes.ts from contract.json\'s "api"; edit that, then run',
    '// `npx vitest run src/ipc/apiTypes.test.ts -u`.',
    '',
  ]
  for (const [name, record] of Object.entries(api.records)) out.push(...typeLines(name, fields(record)), '')
  out.push(
    '/** The answer of each endpoint, with status 200. */',
    'export type ApiReplies = {',
    ...Object.entries(api.endpoints).map(([endpoint, type]) => `  '${endpoint}': ${type}`),
    '}',
    '',
    'export type ApiEndpoint = keyof ApiReplies',
    '',
    '/** The description these types are made from, as data: the fields and their types as written. */',
    'export const apiFields = {',
    ...sectionLines(api, ['endpoints', 'records']),
    '}',
    '',
  )
  return out.join('\n')
}
