// The decoder of the web service's answers by contract.json's "api", as api.gen.ts carries it.
// Each type of the description is made into a decoder once; a decoder walks only as deep as the
// description goes, copies the fields it names (a field the description lacks is dropped), gives
// a missing or null field its written value, and fails with the field's path and the type it
// wanted. So an older or newer service, or a proxy in the way, can fail a call but never hand a
// page a value of another shape.

import { apiFields, type ApiEndpoint, type ApiReplies } from './api.gen'

/** Where an answer left its description: the field's path and the type written for it. */
export class Misfit {
  readonly field: string
  readonly want: string
  constructor(field: string, want: string) {
    this.field = field
    this.want = want
  }
}

type Decoder = (v: unknown, at: string) => unknown

const records: Record<string, Record<string, string>> = apiFields.records
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

function scalar(want: string, fits: (v: unknown) => boolean): Decoder {
  return (v, at) => {
    if (!fits(v)) throw new Misfit(at, want)
    return v
  }
}

const scalars: Record<string, Decoder> = {
  string: scalar('string', (v) => typeof v === 'string'),
  number: scalar('number', (v) => typeof v === 'number'),
  integer: scalar('integer', Number.isInteger),
  boolean: scalar('boolean', (v) => typeof v === 'boolean'),
  null: scalar('null', (v) => v === null),
  unknown: scalar('unknown', (v) => v !== undefined),
}

const compiled = new Map<string, Decoder>()

/** The decoder of a type as the description writes it, made once. */
function decoderOf(type: string): Decoder {
  let made = compiled.get(type)
  if (made) return made
  // Set before it is built, so a record that holds itself resolves to this same decoder.
  let inner: Decoder = () => {
    throw new Error(`the web answer description is circular at ${type}`)
  }
  made = (v, at) => inner(v, at)
  compiled.set(type, made)
  inner = new TypeReader(type).whole()
  return made
}

/** Reads one written type: unions, lists (`T[]`), pairs (`[A, B]`), `Record<string, T>`, records. */
class TypeReader {
  private at = 0
  private readonly text: string
  constructor(text: string) {
    this.text = text
  }

  whole(): Decoder {
    const d = this.union()
    if (this.at !== this.text.length) this.fail()
    return d
  }

  private fail(): never {
    throw new Error(`the web answer description cannot read "${this.text}" at ${this.at}`)
  }

  private eat(token: string): boolean {
    while (this.text[this.at] === ' ') this.at++
    if (!this.text.startsWith(token, this.at)) return false
    this.at += token.length
    return true
  }

  private union(): Decoder {
    const start = this.at
    const alternatives = [this.list()]
    while (this.eat('|')) alternatives.push(this.list())
    if (alternatives.length === 1) return alternatives[0]
    const want = this.text.slice(start, this.at).trim()
    return (v, at) => {
      let last: Misfit | undefined
      let tried = 0
      for (const one of alternatives) {
        try {
          return one(v, at)
        } catch (err) {
          if (!(err instanceof Misfit)) throw err
          // A null alternative says little: the other one's own misfit names the field.
          if (err.want !== 'null') {
            last = err
            tried++
          }
        }
      }
      throw tried === 1 && last ? last : new Misfit(at, want)
    }
  }

  private list(): Decoder {
    let d = this.primary()
    while (this.eat('[]')) d = listOf(d)
    return d
  }

  private primary(): Decoder {
    if (this.eat('(')) {
      const d = this.union()
      if (!this.eat(')')) this.fail()
      return d
    }
    if (this.eat('[')) {
      const items = [this.union()]
      while (this.eat(',')) items.push(this.union())
      if (!this.eat(']')) this.fail()
      return tupleOf(items)
    }
    if (this.eat('Record<string,')) {
      const d = this.union()
      if (!this.eat('>')) this.fail()
      return mapOf(d)
    }
    while (this.text[this.at] === ' ') this.at++
    const name = /^\w+/.exec(this.text.slice(this.at))?.[0]
    if (!name) this.fail()
    this.at += name.length
    if (Object.hasOwn(scalars, name)) return scalars[name]
    if (Object.hasOwn(records, name)) return recordOf(name)
    throw new Error(`the web answer description has no word for ${name}`)
  }
}

function listOf(item: Decoder): Decoder {
  return (v, at) => {
    if (!Array.isArray(v)) throw new Misfit(at, 'list')
    const out = new Array<unknown>(v.length)
    for (let i = 0; i < v.length; i++) out[i] = item(v[i], `${at}[${i}]`)
    return out
  }
}

function tupleOf(items: Decoder[]): Decoder {
  return (v, at) => {
    if (!Array.isArray(v) || v.length !== items.length) throw new Misfit(at, `${items.length} values`)
    return items.map((item, i) => item(v[i], `${at}[${i}]`))
  }
}

function mapOf(value: Decoder): Decoder {
  return (v, at) => {
    if (!isObject(v)) throw new Misfit(at, 'object')
    const out: Record<string, unknown> = {}
    for (const key of Object.keys(v)) out[key] = value(v[key], `${at}.${key}`)
    return out
  }
}

interface FieldRule {
  key: string
  optional: boolean
  /** The value of a missing or null field, as JSON text; undefined for none. */
  fallback: string | undefined
  decode: Decoder
  nullable: boolean
}

function recordOf(name: string): Decoder {
  let rules: FieldRule[] | undefined
  const make = () =>
    Object.entries(records[name]).map(([written, type]): FieldRule => {
      const optional = written.endsWith('?')
      const [own, fallback] = type.split(' = ')
      return {
        key: optional ? written.slice(0, -1) : written,
        optional,
        fallback,
        decode: decoderOf(own),
        nullable: own.split('|').some((one) => one.trim() === 'null'),
      }
    })
  return (v, at) => {
    if (!isObject(v)) throw new Misfit(at, name)
    rules ??= make()
    const out: Record<string, unknown> = {}
    for (const rule of rules) {
      const value = Object.hasOwn(v, rule.key) ? v[rule.key] : undefined
      const path = at ? `${at}.${rule.key}` : rule.key
      if (value === undefined || (value === null && !rule.nullable)) {
        if (rule.fallback !== undefined) out[rule.key] = JSON.parse(rule.fallback)
        else if (!rule.optional) throw new Misfit(path, 'a value')
      } else if (value === null && rule.fallback !== undefined) {
        out[rule.key] = JSON.parse(rule.fallback)
      } else {
        out[rule.key] = rule.decode(value, path)
      }
    }
    return out
  }
}

export type Decoded<E extends ApiEndpoint> = { ok: true; value: ApiReplies[E] } | { ok: false; misfit: Misfit }

/** The answer of `endpoint` (status 200) as its description reads it, or where it left it. */
export function decodeAnswer<E extends ApiEndpoint>(endpoint: E, body: unknown): Decoded<E> {
  try {
    return { ok: true, value: decoderOf(apiFields.endpoints[endpoint])(body, '') as ApiReplies[E] }
  } catch (err) {
    if (err instanceof Misfit) return { ok: false, misfit: new Misfit(err.field || '(the answer)', err.want) }
    throw err
  }
}
