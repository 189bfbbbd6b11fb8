import { describe, expect, it } from 'vitest'
import contract from './contract.json'
import { apiTypesSource, writtenType } from './apiTypes'

describe('the web answer types', () => {
  it('are written from contract.json as it stands', async () => {
    await expect(apiTypesSource(contract.api)).toMatchFileSnapshot('./api.gen.ts')
  })

  it('describe every record a field names, and give each written value in its own type', () => {
    const { endpoints, records } = contract.api
    const known = new Set(['number', 'integer', 'boolean', 'string', 'unknown', 'null', 'Record<string', ...Object.keys(records)])
    const fields: string[] = Object.values(records).flatMap((r: Record<string, string>) => Object.values(r))
    const unknownNames = [...Object.values(endpoints), ...fields].flatMap((type) =>
      writtenType(type).split(/[\s|[\]()>,]+/).filter((word) => word && !known.has(word)),
    )
    expect(unknownNames).toEqual([])
    const badDefaults = fields.filter((type) => type.includes(' = ')).filter((type) => {
      try {
        JSON.parse(type.split(' = ')[1])
        return false
      } catch {
        return true
      }
    })
    expect(badDefaults).toEqual([])
  })
})
