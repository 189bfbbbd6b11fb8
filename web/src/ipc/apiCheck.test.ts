import { describe, expect, it } from 'vitest'
import { decodeAnswer } from './apiCheck'

const member = { steamId: '7656', name: 'Rex', role: 'vice', online: true, level: 4 }
const clan = { id: 'c1', name: 'Nanh Bạc', tag: 'NB', color: '#2f8a7d', description: '', level: 2, into: 1, need: 9, capacity: 10, fund: 0, members: [member] }

describe('the decoder of a web answer', () => {
  it('gives missing and null fields their written value and drops fields it does not know', () => {
    const decoded = decodeAnswer('GET /api/me/clan', { clan: { ...clan, members: null, extra: { deep: 1 } }, role: 'vice', invites: null, more: 1 })
    expect(decoded).toEqual({ ok: true, value: { clan: { ...clan, members: [] }, role: 'vice', invites: [], requests: [] } })
    // Each default is a value of its own: a page that changes one does not change the next answer's.
    const [a, b] = [decodeAnswer('GET /api/me/clan', {}), decodeAnswer('GET /api/me/clan', {})]
    if (!a.ok || !b.ok) throw new Error('an empty answer decodes')
    expect(a.value.invites).not.toBe(b.value.invites)
  })

  it.each([
    ['a text where the clan is', { clan: 'x' }, 'clan', 'Clan'],
    ['a number for a name', { clan: { ...clan, name: 7 } }, 'clan.name', 'string'],
    ['a missing id', { clan: { ...clan, id: undefined } }, 'clan.id', 'a value'],
    ['a member of the wrong type deep in a list', { clan: { ...clan, members: [member, { ...member, online: 'yes' }] } }, 'clan.members[1].online', 'boolean'],
    ['an object where a list is', { invites: {} }, 'invites', 'list'],
    ['a list as the whole answer', [], '(the answer)', 'OwnClanReply'],
    ['null as the whole answer', null, '(the answer)', 'OwnClanReply'],
  ])('names the field of %s', (_name, body, field, want) => {
    expect(decodeAnswer('GET /api/me/clan', body)).toEqual({ ok: false, misfit: { field, want } })
  })

  it('reads unions, pairs of types in parentheses and integers as written', () => {
    expect(decodeAnswer('GET /api/clans', { clans: [], page: 2, requested: ['c1', 3] })).toEqual({
      ok: true,
      value: { clans: [], page: 2, pages: 1, requested: ['c1', 3] },
    })
    expect(decodeAnswer('GET /api/clans', { requested: [true] })).toMatchObject({ ok: false, misfit: { field: 'requested[0]' } })
    expect(decodeAnswer('GET /api/clans', { pages: 1.5 })).toMatchObject({ ok: false, misfit: { field: 'pages', want: 'integer' } })
  })

  it('passes a value written as unknown on as it came, however deep, and walks a long list whole', () => {
    let deep: unknown = 1
    for (let i = 0; i < 5000; i++) deep = [deep]
    const items = [deep, ...Array.from({ length: 10000 }, (_, id) => ({ id }))]
    const decoded = decodeAnswer('GET /api/me/notifications', { items })
    expect(decoded.ok && decoded.value.items).toEqual(items)
    const requests = Array.from({ length: 10000 }, (_, i) => ({ id: `r${i}`, name: 'A', level: 1, at: 0 }))
    requests[9999] = { ...requests[9999], name: null as unknown as string }
    expect(decodeAnswer('GET /api/me/clan', { requests })).toMatchObject({ ok: false, misfit: { field: 'requests[9999].name' } })
  })
})
