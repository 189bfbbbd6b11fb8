import { describe, expect, it } from 'vitest'
import {
  CATCH_UP_MS,
  initialLiveState,
  isBoneBroken,
  isStale,
  reduceLive,
  restartDeadline,
  type LiveState,
} from './live'

const pos = { x: 1, y: 2, z: 3, yaw: 90, nx: 0.1, ny: 0.2 }
const player = {
  type: 'player',
  t: 1,
  steamId: 'me',
  online: true,
  pos,
  dino: { class: 'Tenontosaurus' },
  vitals: { health: [50, 100], stamina: [10, 20], bone: [5, 10], boneZone: 'leg', blood: [1, 1], oxygen: [2, 2] },
  injury: { bleeding: false },
}
const posMsg = (over: object = {}) => ({
  type: 'pos',
  steamId: 'me',
  pos: { ...pos, x: 9 },
  health: [40, 100],
  stamina: [5, 20],
  ...over,
})

const fold = (messages: unknown[], start: LiveState = initialLiveState, now = 1000) =>
  messages.reduce<LiveState>((s, m) => reduceLive(s, m, now), start)

describe('reduceLive', () => {
  it.each([
    ['a number', 42],
    ['null', null],
    ['an unknown type', { type: 'weather', rain: true }],
    ['a notify message (kept by the notification list)', { type: 'notify', id: 1, kind: 'admin', title: 'x' }],
    ['a player without a position', { ...player, pos: { x: 1, y: 2 } }],
    ['a player without dino', { ...player, dino: null }],
    ['a pos before any player', posMsg()],
    ['a friend without steamId', { type: 'friend', name: 'a' }],
    ['friends without ids', { type: 'friends' }],
    ['a clan with id but no ids', { type: 'clan', id: 'c' }],
    ['a party with id but no route', { type: 'party', id: 'p', members: [] }],
    ['a card without a card body', { type: 'card', shareId: 's', from: {} }],
    ['a battle without t', { type: 'battle', phase: 'fight', id: 'b' }],
    ['a kill without victim', { type: 'kill', id: 'k' }],
    ['a damage message with a numeric id', { type: 'damage', id: 5 }],
    ['a server message without name', { type: 'server', t: 1 }],
    ['a player whose vitals are not a record', { ...player, vitals: [50, 100] }],
    ['a player with a text position', { ...player, pos: { ...pos, nx: '0.1' } }],
    ['a player whose steamId is a number', { ...player, steamId: 7 }],
    ['a mate without steamId', { type: 'mate', name: 'm' }],
    ['a clan mate without steamId', { type: 'clanmate', name: 'c' }],
    ['friends whose ids are not a list', { type: 'friends', ids: 'a' }],
    ['aizones without zones', { type: 'aizones', t: 1 }],
    ['aizones whose zones are not a list', { type: 'aizones', zones: {} }],
    ['an aizone-open without id', { type: 'aizone-open', t: 1 }],
    ['a party whose members are not a list', { type: 'party', id: 1, members: 'm1', route: [] }],
    ['a card whose sender is a text', { type: 'card', shareId: 's', from: 'x', card: {} }],
    ['a friend request without its sender', { type: 'friend-request', id: 1 }],
    ['a friend request with a record for an id', { type: 'friend-request', id: {}, from: {} }],
    ['a battle whose phase is not a text', { type: 'battle', phase: 2, t: 1, id: 'b' }],
    ['a kill with a numeric id', { type: 'kill', id: 1, victim: {} }],
    ['a kill whose victim is a text', { type: 'kill', id: 'k', victim: 'x' }],
  ])('returns the very same state for %s', (_name, message) => {
    expect(reduceLive(initialLiveState, message, 1000)).toBe(initialLiveState)
  })

  it.each([
    ['another player', posMsg({ steamId: 'other' })],
    ['a position without yaw', posMsg({ pos: { x: 1, y: 2, nx: 0.1, ny: 0.2 } })],
    ['a position that is not a record', posMsg({ pos: [1, 2] })],
    ['a health of one number', posMsg({ health: [1] })],
    ['a stamina of three numbers', posMsg({ stamina: [1, 2, 3] })],
    ['a health of texts', posMsg({ health: ['1', '2'] })],
  ])('returns the very same state for a pos message of %s', (_name, message) => {
    const s = reduceLive(initialLiveState, player, 1000)
    expect(reduceLive(s, message, 2000)).toBe(s)
  })

  it('leaves the vitals a pos message carries malformed as they were', () => {
    const s = reduceLive(initialLiveState, player, 1000)
    const next = reduceLive(s, posMsg({ bone: [1], blood: 'x', oxygen: [1, 2, 3] }), 2000)
    expect(next.me?.vitals).toMatchObject({ bone: [5, 10], boneZone: 'leg', blood: [1, 1], oxygen: [2, 2], health: [40, 100] })
  })

  it('keeps a valid player and stamps playerAt; an offline one clears me', () => {
    const s1 = reduceLive(initialLiveState, player, 1000)
    expect(s1.me).toBe(player)
    expect(s1.playerAt).toBe(1000)
    const s2 = reduceLive(s1, { type: 'player', online: false }, 2000)
    expect(s2.me).toBeNull()
    expect(s2.playerAt).toBe(2000)
    expect(isStale(s2, 99999)).toBe(false)
  })

  it('patches me from a pos message of the same player and leaves playerAt', () => {
    const s1 = reduceLive(initialLiveState, player, 1000)
    const s2 = reduceLive(s1, posMsg({ bone: [0, 10], oxygen: [1, 2], injury: { bleeding: true } }), 3000)
    expect(s2.playerAt).toBe(1000)
    expect(s2.me?.pos).toEqual({ ...pos, x: 9 })
    expect(s2.me?.vitals).toEqual({
      health: [40, 100],
      stamina: [5, 20],
      bone: [0, 10],
      boneZone: 'leg', // kept: the message carries a bone pair but no zone
      blood: [1, 1],
      oxygen: [1, 2],
    })
    expect(s2.me?.injury).toEqual({ bleeding: true })
    expect(player.vitals.health).toEqual([50, 100]) // the kept message is not mutated
    const s3 = reduceLive(s2, posMsg({ bone: [3, 10], boneZone: 'tail' }), 3000)
    expect((s3.me?.vitals as { boneZone: string }).boneZone).toBe('tail')
    expect(s3.me?.injury).toEqual({ bleeding: true }) // kept when absent
    expect(reduceLive(s2, posMsg({ steamId: 'other' }), 3000)).toBe(s2)
    expect(reduceLive(s2, posMsg({ health: [1] }), 3000)).toBe(s2)
  })

  it('reports stale 5000 ms after the last player message even while pos messages arrive', () => {
    const s = fold([player], initialLiveState, 1000)
    const moved = reduceLive(s, posMsg(), 5900)
    expect(isStale(moved, 6000)).toBe(false)
    expect(isStale(moved, 6001)).toBe(true)
    expect(isStale(initialLiveState, 1e12)).toBe(false)
  })

  it('keeps friends, mates and clan mates by steamId and forgets those left off the lists', () => {
    const s = fold([
      { type: 'friend', steamId: 'a', name: 'A' },
      { type: 'friend', steamId: 'b', name: 'B' },
      { type: 'friend', steamId: 'a', name: 'A2' },
      { type: 'mate', steamId: 'm1' },
      { type: 'mate', steamId: 'm2' },
      { type: 'clanmate', steamId: 'c1' },
      { type: 'clanmate', steamId: 'c2' },
    ])
    expect(s.friends.a).toEqual({ type: 'friend', steamId: 'a', name: 'A2' })
    const s2 = fold([{ type: 'friends', ids: ['a', 'zzz'] }], s)
    expect(Object.keys(s2.friends)).toEqual(['a'])
    expect(reduceLive(s2, { type: 'friends', ids: ['a'] }, 1)).toBe(s2)
    const s3 = fold([{ type: 'party', id: 'p', members: ['m2'], route: [] }], s2)
    expect(Object.keys(s3.mates)).toEqual(['m2'])
    expect(s3.party?.id).toBe('p')
    const s4 = fold([{ type: 'clan', id: 'k', ids: ['c1'] }], s3)
    expect(Object.keys(s4.clanmates)).toEqual(['c1'])
    const s5 = fold([{ type: 'clan', id: null }, { type: 'party' }], s4)
    expect([s5.clan, s5.clanmates, s5.party, s5.mates]).toEqual([null, {}, null, {}])
  })

  it.each([
    ['aiOpen', 3, (i: number) => ({ type: 'aizone-open', id: `z${i}`, t: 1 })],
    ['cards', 5, (i: number) => ({ type: 'card', shareId: `s${i}`, from: {}, card: {} })],
    ['invites', 10, (i: number) => ({ type: 'friend-request', id: i, from: {} })],
    ['kills', 20, (i: number) => ({ type: 'kill', id: `k${i}`, victim: {} })],
    ['damage', 50, (i: number) => ({ type: 'damage', id: `d${i}` })],
  ] as const)('caps %s at %i, newest first', (field, cap, make) => {
    const s = fold(Array.from({ length: cap + 1 }, (_, i) => make(i)), initialLiveState, 777)
    const list = s[field] as { id?: unknown; shareId?: unknown; at?: number }[]
    expect(list).toHaveLength(cap)
    const key = (e: object) => (e as { id?: unknown; shareId?: unknown }).id ?? (e as { shareId?: unknown }).shareId
    const ids = list.map(key)
    expect(ids[0]).toEqual(key(make(cap)))
    expect(ids).not.toContain(key(make(0)))
    // `at` is stamped on everything but damage
    expect(list[0].at).toBe(field === 'damage' ? undefined : 777)
  })

  it('drops repeats of kept entries and accepts an id again once it fell out', () => {
    const card = (shareId: string, title: string) => ({ type: 'card', shareId, from: {}, card: { title } })
    const s = fold([card('s1', 'first'), card('s1', 'changed')])
    expect(s.cards).toHaveLength(1)
    expect(s.cards[0].card).toMatchObject({ title: 'first' })
    const full = fold(['s1', 's2', 's3', 's4', 's5', 's6'].map((id) => card(id, id)))
    expect(full.cards.map((c) => c.shareId)).not.toContain('s1')
    expect(fold([card('s1', 'again')], full).cards[0].shareId).toBe('s1')
  })

  it('keeps aizone-open messages with the same id but another t, and numeric and text invite ids apart', () => {
    const s = fold([
      { type: 'aizone-open', id: 'z', t: 1 },
      { type: 'aizone-open', id: 'z', t: 2 },
      { type: 'aizone-open', id: 'z', t: 2 },
      { type: 'friend-request', id: 7, from: {} },
      { type: 'friend-request', id: '7', from: {} },
      { type: 'friend-request', id: 7, from: {} },
    ])
    expect(s.aiOpen.map((z) => z.t)).toEqual([2, 1])
    expect(s.invites.map((i) => i.id)).toEqual(['7', 7])
  })

  it('keeps the last aizones with its arrival time', () => {
    const s = reduceLive(initialLiveState, { type: 'aizones', zones: [{ id: 'a' }] }, 42)
    expect(s.aiZones).toEqual({ type: 'aizones', zones: [{ id: 'a' }], at: 42 })
  })

  it.each([
    ['an idle phase', { type: 'battle', phase: 'idle', t: 1, id: 'b' }, null],
    ['a battle without id', { type: 'battle', phase: 'fight', t: 1 }, null],
    ['a battle with teams not a list', { type: 'battle', phase: 'fight', t: 1, id: 'b', teams: null }, { type: 'battle', phase: 'fight', t: 1, id: 'b', teams: [], at: 5 }],
  ])('battle: %s', (_name, message, expected) => {
    const running = reduceLive(initialLiveState, { type: 'battle', phase: 'prep', t: 0, id: 'b', teams: [] }, 1)
    expect(reduceLive(running, message, 5).battle).toEqual(expected)
  })

  it('sets the server and its restart deadline', () => {
    const s = reduceLive(initialLiveState, { type: 'server', name: 'S', t: 1000, restart: { at: 61000, kind: 'admin' } }, 5000)
    expect(s.restart).toEqual({ end: 65000, kind: 'admin' })
    expect(reduceLive(s, { type: 'server', name: 'S', t: 1 }, 6000).restart).toBeNull()
  })
})

describe('a catch-up after a pause', () => {
  // The feed was live up to service time 100 s; the program then stood still for a minute, and
  // at 200 s of the page's clock what it missed arrives at once.
  const live = reduceLive(reduceLive(initialLiveState, player, 1000), posMsg({ t: 100_000 }), 101_000)
  const now = 200_000
  const behind = 60_000
  const sent = 100_000 - behind

  it.each([
    ['a kill', { type: 'kill', id: 'k1', victim: { kind: 'player', name: 'v' } }, (s: LiveState) => s.kills[0]],
    ['a card', { type: 'card', shareId: 's1', from: { name: 'a' }, card: {} }, (s: LiveState) => s.cards[0]],
    ['an AI zone opening', { type: 'aizone-open', id: 'ai-1' }, (s: LiveState) => s.aiOpen[0]],
    ['a friend request', { type: 'friend-request', id: 'fr-1', from: { name: 'a' } }, (s: LiveState) => s.invites[0]],
    ['a battle', { type: 'battle', id: 'b1', phase: 'done' }, (s: LiveState) => s.battle],
  ])('keeps %s it missed as arrived when it was sent, and a fresh one as arriving now', (_name, message, entry) => {
    expect(entry(reduceLive(live, { ...message, t: sent }, now))?.at).toBe(now - behind)
    expect(entry(reduceLive(live, { ...message, t: 100_000 - CATCH_UP_MS }, now))?.at).toBe(now)
    // Without a service time to judge by (a battle always has one), it counts as fresh.
    if (message.type !== 'battle') expect(entry(reduceLive(live, message, now))?.at).toBe(now)
  })

  it('drops damage it missed, which shows only as it happens, and keeps fresh damage', () => {
    const damage = { type: 'damage', id: 'd1', source: { kind: 'player', name: 'a' }, target: { kind: 'player', name: 'b' }, amount: 5 }
    expect(reduceLive(live, { ...damage, t: sent }, now)).toBe(live)
    expect(reduceLive(live, { ...damage, t: 99_000 }, now).damage).toHaveLength(1)
  })

  it('follows the newest service time, never going back', () => {
    expect(live.serviceT).toBe(100_000)
    expect(reduceLive(live, posMsg({ t: 50_000, pos: { ...pos, x: 5 } }), now).serviceT).toBe(100_000)
    expect(reduceLive(live, posMsg({ t: 150_000, pos: { ...pos, x: 5 } }), now).serviceT).toBe(150_000)
  })
})

describe('restartDeadline', () => {
  it.each([
    ['no restart', { t: 0 }, null],
    ['a restart time that is not a number', { t: 0, restart: { at: '1' } }, null],
    ['no message time', { restart: { at: 5 } }, null],
    ['an infinite distance', { t: -Infinity, restart: { at: 5 } }, null],
    ['a restart in the past: now', { t: 9000, restart: { at: 1000, kind: '' } }, { end: 100, kind: 'schedule' }],
    ['a scheduled restart', { t: 1000, restart: { at: 4000, kind: 'daily' } }, { end: 3100, kind: 'schedule' }],
    ['an admin restart', { t: 1000, restart: { at: 4000, kind: 'admin' } }, { end: 3100, kind: 'admin' }],
  ])('%s', (_name, server, expected) => {
    expect(restartDeadline(server, 100)).toEqual(expected)
  })
})

describe('isBoneBroken', () => {
  it.each([
    [{ bone: [5, 10] }, false, false],
    [{ bone: [5, 10] }, true, true],
    [{ bone: [0, 10] }, false, true],
    [{ bone: [-1, 10] }, undefined, true],
    [{ bone: [0, 0] }, false, false],
    [{}, false, false],
    [null, false, false],
  ])('vitals %j fractured %s -> %s', (vitals, fractured, expected) => {
    expect(isBoneBroken(vitals, fractured)).toBe(expected)
  })
})
