// The check of a live message's fields by contract.json's "live", as live.gen.ts carries it: a
// reader names the fields it cannot do without, each is checked against the type the
// description gives it, and a name the description lacks does not type-check. The host's codec
// writes every message whole; the check only keeps a message from anywhere else from breaking
// a page, so it looks at the named fields and at nothing else.

import { liveFields, type LiveKinds, type LiveRecords } from './live.gen'

/** Every owner of fields: each kind of message by its "type", and each record by its name. */
type Owners = LiveKinds & LiveRecords
export type Owner = keyof Owners
type Field<O extends Owner> = Exclude<keyof Owners[O], 'type'> & string
type Value<O extends Owner, F extends Field<O>> = Exclude<Owners[O][F], undefined>
/** The fields of a record type; none for any other. */
type RecordField<T> = NonNullable<T> extends readonly unknown[] ? never : NonNullable<T> extends object ? keyof NonNullable<T> & string : never

/**
 * What a reader needs of an owner's fields: per field, `true` for the field's own shape as the
 * description types it (a record an object, a list an array, a pair two numbers, an
 * enumeration one of its texts), or the names of fields of its record, each checked the same way.
 */
export type Needs<O extends Owner> = { [F in Field<O>]?: true | readonly RecordField<Owners[O][F]>[] }

const owners: Record<string, Record<string, string>> = { ...liveFields.kinds, ...liveFields.records }
const enums: Record<string, readonly string[]> = liveFields.enums

const isRecord = (type: string) => Object.hasOwn(liveFields.records, type)
const isEnum = (type: string) => Object.hasOwn(enums, type)
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

/** The type the description gives `field` of `owner` ("?" marks one that may be left out). */
function typeOf(owner: string, field: string): string {
  const fields = Object.hasOwn(owners, owner) ? owners[owner] : {}
  const type = Object.hasOwn(fields, field) ? fields[field] : Object.hasOwn(fields, `${field}?`) ? fields[`${field}?`] : undefined
  if (type === undefined) throw new Error(`the live description has no field ${owner}.${field}`)
  return type
}

/** Whether `v` has the outer shape of one type as the description writes it. */
function fitsOne(type: string, v: unknown): boolean {
  switch (type) {
    case 'null':
      return v === null
    case 'unknown':
      return v !== undefined
    case 'string':
    case 'number':
    case 'boolean':
      return typeof v === type
    case 'integer':
      return Number.isInteger(v)
  }
  if (type.endsWith('[]')) return Array.isArray(v)
  if (type.startsWith('[')) {
    const items = type.slice(1, -1).split(', ')
    return Array.isArray(v) && v.length === items.length && items.every((item, i) => fitsType(item, v[i]))
  }
  if (type.startsWith('Record<') || isRecord(type)) return isObject(v)
  if (isEnum(type)) return enums[type].includes(v as string)
  throw new Error(`the live description has no word for ${type}`)
}

/** Whether `v` has the outer shape of `type`, a union of types as the description writes them. */
export function fitsType(type: string, v: unknown): boolean {
  return type.split(' | ').some((one) => fitsOne(one, v))
}

/** Whether `value` has the shape the description gives `owner`'s `field`. */
export function fits<O extends Owner, F extends Field<O>>(owner: O, field: F, value: unknown): value is Value<O, F> {
  return fitsType(typeOf(owner, field), value)
}

/**
 * Whether `value` is an object whose fields named in `needs` fit the description; it is then
 * taken as the owner's type with those fields there, the fields not named unchecked.
 */
export function has<O extends Owner, const N extends Needs<O>>(
  owner: O,
  value: unknown,
  needs: N & { [F in Exclude<keyof N, Field<O>>]: never },
): value is Owners[O] & { [F in keyof N & Field<O>]-?: Value<O, F> } {
  if (!isObject(value)) return false
  return Object.entries(needs as Record<string, true | readonly string[]>).every(([field, inner]) => {
    const type = typeOf(owner, field)
    const v = value[field]
    if (inner === true) return fitsType(type, v)
    const record = type.split(' | ').find(isRecord)
    return record !== undefined && isObject(v) && inner.every((name) => fitsType(typeOf(record, name), v[name]))
  })
}
