import { describe, expect, it } from 'vitest'
import contract from './contract.json'
import { liveTypesSource } from './liveTypes'

describe('the live message types', () => {
  it('are written from contract.json as it stands', async () => {
    await expect(liveTypesSource(contract.live)).toMatchFileSnapshot('./live.gen.ts')
  })

  it('describe every record and enumeration a field names', () => {
    const { kinds, records, enums } = contract.live
    const known = new Set(['number', 'integer', 'boolean', 'string', 'unknown', 'null', 'Record<string', ...Object.keys(records), ...Object.keys(enums)])
    const owners: Record<string, string>[] = [...Object.values(kinds), ...Object.values(records)]
    const unknownNames = owners.flatMap((fields) =>
      Object.values(fields).flatMap((type) => type.split(/[\s|[\]>,]+/).filter((word) => word && !known.has(word))),
    )
    expect(unknownNames).toEqual([])
  })
})
