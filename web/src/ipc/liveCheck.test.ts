import { describe, expect, it } from 'vitest'
import { liveFields } from './live.gen'
import { fits, fitsType, has } from './liveCheck'

describe('the live field check', () => {
  it.each<[string, unknown, boolean]>([
    ['string', 'a', true],
    ['string', 1, false],
    ['number', 1.5, true],
    ['number', '1', false],
    ['integer', 3, true],
    ['integer', 3.5, false],
    ['boolean', false, true],
    ['boolean', 0, false],
    ['unknown', null, true],
    ['unknown', undefined, false],
    ['string | null', null, true],
    ['string | null', undefined, false],
    ['[number, number]', [1, 2], true],
    ['[number, number]', [1], false],
    ['[number, number]', [1, '2'], false],
    ['[number, number, number]', [1, 2, 3], true],
    ['string[]', [], true],
    ['string[]', 'a', false],
    ['Record<string, string>', {}, true],
    ['Record<string, string>', [], false],
    ['Position', { x: 1 }, true],
    ['Position', null, false],
    ['Position | null', null, true],
    ['Sex', 'F', true],
    ['Sex', 'X', false],
  ])('%s against %j: %s', (type, value, expected) => {
    expect(fitsType(type, value)).toBe(expected)
  })

  it('understands every type the description writes', () => {
    const types = [...Object.values(liveFields.kinds), ...Object.values(liveFields.records)].flatMap((fields) => Object.values(fields))
    expect(types.length).toBeGreaterThan(100)
    for (const type of types) expect(() => fitsType(type, undefined), type).not.toThrow()
    expect(() => fitsType('Weather', undefined)).toThrow(/Weather/)
  })

  it.each<[string, unknown, boolean]>([
    ['the named fields there', { steamId: 'me', pos: { x: 1, y: 2, nx: 0, ny: 0, yaw: 0 } }, true],
    ['an unnamed field off', { steamId: 'me', pos: { x: 1, y: 2, nx: 0, ny: 0, yaw: 0 }, online: 'yes' }, true],
    ['a named field missing', { pos: { x: 1, y: 2, nx: 0, ny: 0, yaw: 0 } }, false],
    ['a named field of another type', { steamId: 7, pos: { x: 1, y: 2, nx: 0, ny: 0, yaw: 0 } }, false],
    ['a named field of the record missing', { steamId: 'me', pos: { x: 1, y: 2, nx: 0, ny: 0 } }, false],
    ['the record not an object', { steamId: 'me', pos: [1, 2] }, false],
    ['not an object', 'me', false],
  ])('checks a player with %s: %s', (_name, value, expected) => {
    expect(has('player', value, { steamId: true, pos: ['x', 'y', 'nx', 'ny', 'yaw'] })).toBe(expected)
  })

  it('reads a field left out by the description\'s "?" and a record\'s own fields', () => {
    expect(fits('pos', 'bone', [1, 2])).toBe(true)
    expect(fits('pos', 'bone', undefined)).toBe(false)
    expect(has('server', { t: 1, restart: { at: 5 } }, { t: true, restart: ['at'] })).toBe(true)
    expect(has('Vitals', { bone: [0, 10] }, { bone: true })).toBe(true)
  })

  it('takes only the names the description has (checked by the type check)', () => {
    // @ts-expect-error: the description has no field "steamID"
    expect(() => has('player', {}, { steamID: true })).toThrow(/player\.steamID/)
    // @ts-expect-error: a position has no field "q"
    expect(() => has('player', { pos: {} }, { pos: ['q'] })).toThrow(/Position\.q/)
  })
})
