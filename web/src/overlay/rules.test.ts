import { describe, expect, it } from 'vitest'
import type { AizoneOpenMessage, BattleMessage, CardMessage, KillMessage } from '../ipc/live.gen'
import type { Kept } from '../stores/live'
import { liveMessage } from '../test/liveMessages'
import { battleResult, countdownTick, freshMemory, mss, returnSeconds, sides, teamHealth, START_TEXT } from './battle'
import { cardSize, cardToAnnounce, invitePath } from './cards'
import { clampFeedPos, enterFrom, standingKills } from './killFeed'
import { clearSpot, clearTop, laneBox, stripTop } from './lane'
import { backgroundClose, isShown, type Modes, type PressRecord } from './rootRules'
import { primeToasts, zoneToasts } from './zoneToasts'

const kill = (id: string, at: number): Kept<KillMessage> => ({ ...liveMessage('kill', { id, t: at, cause: 'fall', victim: { kind: 'player', name: id } }), at })

describe('kill feed', () => {
  it('shows the five newest kills younger than 8 s, and samples only in edit mode with none', () => {
    const kills = [0, 1, 2, 3, 4, 5].map((i) => kill(`k${i}`, 10000 - i * 100))
    expect(standingKills(kills, 12000, false).map((k) => k.id)).toEqual(['k0', 'k1', 'k2', 'k3', 'k4'])
    expect(standingKills(kills, 18000, false)).toEqual([])
    expect(standingKills(kills, 18000, true).map((k) => k.id)).toEqual(['sample-1', 'sample-2'])
    // Real kills win over the samples in edit mode.
    expect(standingKills(kills, 17950, true).map((k) => k.id)).toEqual(['k0'])
  })

  it.each([
    [{ x: 0, y: 24 }, 1920, 1080, { x: 0, y: 24 }],
    [{ x: -2000, y: 24 }, 1920, 1080, { x: -810 - 0, y: 24 }],
    [{ x: 5000, y: 5000 }, 1920, 1080, { x: 810, y: 1010 }],
    [{ x: 0, y: -50 }, 1920, 1080, { x: 0, y: 12 }],
    // Too small a window: the left and top margins win.
    [{ x: 0, y: 0 }, 200, 50, { x: 50, y: 12 }],
  ])('places %o in a %i x %i window at %o', (pos, w, h, shown) => {
    expect(clampFeedPos(pos, w, h)).toEqual(shown)
  })

  it.each([
    [{ x: 0, y: 24 }, 'top'],
    [{ x: 0, y: 800 }, 'bottom'],
    [{ x: -700, y: 24 }, 'left'],
    [{ x: 700, y: 24 }, 'right'],
  ] as const)('entries at %o slide in from the %s', (shown, side) => {
    expect(enterFrom(shown, 1920, 1080)).toBe(side)
  })
})

// Some cases hold fields the host never writes: the banner reads a record it does not trust.
const battle = (fields: Record<string, unknown>) => ({ ...liveMessage('battle', { t: 1000, phase: 'fight' }), at: 1000, ...fields }) as Kept<BattleMessage>
const player = (hpPct: number, alive = true) => ({ name: 'p', class: 'c', alive, hpPct })

describe('top centre cards', () => {
  // 1920 wide: a 420 x 30 restart banner at 14, a 560 x 120 fight strip under it.
  const banner = { top: 14, width: 420, height: 30 }
  const fight = laneBox({ top: stripTop(banner), width: 560, height: 120 }, 1920)
  const feedAt = (x: number, y: number) => ({ x: 960 + x - 144, y, w: 288, h: 64 })

  it('puts the battle strip under the banner, or at its own place without one', () => {
    expect(stripTop(null)).toBe(16)
    expect(stripTop(banner)).toBe(52)
    expect(stripTop({ top: 84, width: 420, height: 30 })).toBe(122)
  })

  it('puts the battle strip below the open menu bar, and under the banner that moved below it', () => {
    expect(stripTop(null, true)).toBe(84)
    expect(stripTop({ top: 84, width: 420, height: 30 }, true)).toBe(122)
  })

  it.each([
    ['the default place under a fight strip and a banner', feedAt(0, 24), [laneBox(banner, 1920), fight], 180],
    ['the default place under the banner alone', feedAt(0, 24), [laneBox(banner, 1920)], 52],
    ['the default place with nothing above', feedAt(0, 24), [], 24],
    ['already below the strip', feedAt(0, 300), [laneBox(banner, 1920), fight], 300],
    ['beside the strip, at the left edge', feedAt(-800, 24), [fight], 24],
  ])('kill feed at %s', (_, feed, cards, top) => {
    expect(clearTop(feed, cards)).toBe(top)
  })

  it('measures a card moved sideways from its left edge', () => {
    expect(laneBox({ top: 52, width: 560, height: 120, left: 100 }, 1920)).toEqual({ x: 100, y: 52, w: 560, h: 120 })
  })

  // A 560 x 120 fight strip at 52 in a 1280 x 720 window; its centred place is x 360..920.
  const hud = (x: number, w: number, h = 280) => ({ x, y: 24, w, h })
  it.each([
    ['nothing in the way: centred', [], { x: 360, y: 52 }],
    ['a HUD at the top right, clear of the centre: centred', [hud(1000, 256)], { x: 360, y: 52 }],
    ['a HUD reaching into the centre: moved left, 8 px from it', [hud(700, 556)], { x: 132, y: 52 }],
    ['a HUD at the top left reaching into the centre: moved right', [hud(24, 500)], { x: 532, y: 52 }],
    ['blocks on both sides with no room between: below the shorter one, beside the taller', [hud(24, 500), hud(700, 556, 200)], { x: 532, y: 232 }],
    ['blocks across the whole top: below them, centred', [hud(24, 500), hud(520, 740, 320)], { x: 360, y: 352 }],
    ['a block lower down, beside the strip: centred', [{ x: 300, y: 400, w: 300, h: 100 }], { x: 360, y: 52 }],
  ])('fight strip with %s', (_, blocks, spot) => {
    expect(clearSpot(560, 120, 52, 1280, 720, blocks)).toEqual(spot)
  })

  it('leaves a strip that fits nowhere centred at its top', () => {
    expect(clearSpot(560, 120, 52, 1280, 400, [hud(24, 500, 340), hud(700, 556, 340)])).toEqual({ x: 360, y: 52 })
  })
})

describe('battle banner', () => {
  it('averages team health with dead players at 0 and an empty team at 0', () => {
    expect(teamHealth({ players: [player(100), player(50), player(80, false)] })).toBe(50)
    expect(teamHealth({ players: [player(150), player(-5)] })).toBe(50)
    expect(teamHealth({ players: [] })).toBe(0)
  })

  it.each([
    ['own team by index', { myTeam: 1, teams: [{ players: [player(10)] }, { players: [player(90)] }] }, 90, 10],
    ['team 0 without myTeam', { teams: [{ players: [player(40)] }, { players: [player(70)] }] }, 40, 70],
    ['a myTeam the record lacks', { myTeam: 3, teams: [{ players: [player(40)] }] }, 40, 0],
    ['no teams at all', { myTeam: 0, teams: [] }, 0, 0],
    ['teams that are not lists', { myTeam: 0, teams: 'x' }, 0, 0],
  ])('%s', (_name, fields, own, other) => {
    const s = sides(battle(fields))
    expect([teamHealth(s.own), teamHealth(s.other)]).toEqual([own, other])
  })

  it('shows each countdown step once, only when just crossed, then the start', () => {
    const memory = freshMemory()
    const seen: (string | null)[] = []
    for (const left of [4200, 4000, 3900, 2950, 1990, 990, 500, -10, -20]) seen.push(countdownTick(memory, 'countdown', left))
    expect(seen).toEqual(['5', '4', null, '3', '2', '1', null, START_TEXT, null])
  })

  it('skips steps and the start that passed while nobody watched', () => {
    const memory = freshMemory()
    expect(countdownTick(memory, 'fight', -10000)).toBeNull()
    expect(countdownTick(memory, 'fight', -10150)).toBeNull()
    const late = freshMemory()
    expect(countdownTick(late, 'countdown', 13000)).toBeNull() // 15 crossed 2 s ago
    expect(countdownTick(late, 'countdown', 4900)).toBe('5')
  })

  it.each([
    [{ phase: 'error', error: 'Server lỗi' }, 'LỖI TRẬN', 'Server lỗi'],
    [{ phase: 'done', reason: 'cancel' }, 'TRẬN BỊ HUỶ', 'Admin đã huỷ trận'],
    [{ phase: 'done', reason: 'timeout', winner: null }, 'HOÀ', 'Hết giờ, tính theo % máu'],
    [{ phase: 'done', reason: 'elimination', winner: 1, myTeam: 1 }, 'THẮNG', 'Đối thủ bị hạ hết'],
    [{ phase: 'done', reason: 'other', winner: 0, myTeam: 1 }, 'THUA', ''],
    [{ phase: 'done', reason: 'disconnect', winner: 0 }, 'THUA', 'Đối thủ thoát game'],
  ])('result of %o is %s', (fields, title, reason) => {
    expect(battleResult(battle(fields))).toMatchObject({ title, reason })
  })

  it('counts the way back only for the winners, on the server clock', () => {
    // Arrived at local 5000, sent at server 1000: the server is 4000 ms behind.
    const teams = [{ players: [player(80)] }, { players: [player(0, false)] }]
    const won = battle({ phase: 'ending', winner: 0, myTeam: 0, returnAt: 9000, t: 1000, at: 5000, teams })
    expect(returnSeconds(won, 7000)).toBe(6)
    expect(returnSeconds({ ...won, myTeam: 1 }, 7000)).toBeNull()
    expect(returnSeconds(won, 20000)).toBe(0)
    // Without the player's team in the message their team is team 0, as for the health columns.
    expect(returnSeconds({ ...won, myTeam: null }, 7000)).toBe(6)
    expect(returnSeconds({ ...won, myTeam: 7 }, 7000)).toBe(6)
    expect(returnSeconds({ ...won, myTeam: null, winner: 1 }, 7000)).toBeNull()
    expect(mss(61001)).toBe('1:02')
    expect(mss(-5)).toBe('0:00')
  })
})

describe('cards and requests', () => {
  const card = (shareId: string, at: number): Kept<CardMessage> => ({ ...liveMessage('card', { shareId, t: 0, expiresAt: 30000 }), at })

  it('announces the newest fresh, alive, unopened card once', () => {
    const cards = [card('b', 5000), card('a', 4000)]
    expect(cardToAnnounce(cards, 9000, new Set(), new Set())?.shareId).toBe('b')
    expect(cardToAnnounce(cards, 9000, new Set(['b']), new Set())?.shareId).toBe('a')
    expect(cardToAnnounce(cards, 9000, new Set(), new Set(['b']))).toBeNull()
    expect(cardToAnnounce(cards, 11000, new Set(), new Set())).toBeNull()
  })

  it('keeps a request id one path segment', () => {
    expect(invitePath(42, 'accept')).toBe('/api/friends/42/accept')
    expect(invitePath('../me/card', 'decline')).toBe('/api/friends/..%2Fme%2Fcard/decline')
    expect(invitePath('a?b#c', 'accept')).toBe('/api/friends/a%3Fb%23c/accept')
  })

  it('sizes the card between 360 px and the window', () => {
    expect(cardSize(1920, 1080)).toBe(640)
    expect(cardSize(300, 300)).toBe(360)
  })
})

const modes = (m: Partial<Modes>): Modes => ({ edit: false, bigMap: false, menu: false, ...m })
const press = (p: Partial<PressRecord> = {}): PressRecord => ({ button: 0, x: 100, y: 100, onBackground: true, popup: false, ...p })
const up = { button: 0, x: 100, y: 100, onBackground: true }

describe('overlay root', () => {
  it.each([
    ['a click ends edit before the menu', press(), up, modes({ edit: true, menu: true }), 'edit'],
    ['then the big map', press(), up, modes({ bigMap: true, menu: true }), 'bigMap'],
    ['then the menu', press(), up, modes({ menu: true }), 'menu'],
    ['4 px still counts as a click', press(), { ...up, x: 104 }, modes({ menu: true }), 'menu'],
    ['a drag closes nothing', press(), { ...up, x: 104, y: 101 }, modes({ menu: true }), null],
    ['the right button closes nothing', press({ button: 2 }), { ...up, button: 2 }, modes({ menu: true }), null],
    ['a press under a popup closes nothing', press({ popup: true }), up, modes({ menu: true }), null],
    ['a release on a panel closes nothing', press(), { ...up, onBackground: false }, modes({ menu: true }), null],
    ['no press, nothing', null, up, modes({ menu: true }), null],
  ])('%s', (_name, p, release, m, closed) => {
    expect(backgroundClose(p, release, m)).toBe(closed)
  })

  it('stays shown while hidden as long as a mode is on', () => {
    expect(isShown(true, modes({}))).toBe(false)
    expect(isShown(true, modes({ menu: true }))).toBe(true)
    expect(isShown(false, modes({}))).toBe(true)
  })
})

describe('zone and Prime toasts', () => {
  const zone = (id: string, t: number, at: number): Kept<AizoneOpenMessage> => ({ ...liveMessage('aizone-open', { id, name: 'Delta', t, closesAt: t + 25 * 60000 - 1 }), at })

  it('announces a zone once, within 12 s, with the minutes left on the server clock', () => {
    const seen = new Set<string>()
    const list = [zone('z1', 1000, 5000)]
    expect(zoneToasts(list, true, 6000, seen)).toEqual([
      { text: 'Vùng khủng long AI mới: Delta · còn 25 phút', icon: 'paw', tone: 'danger', id: 'ai-z1', duration: 11000 },
    ])
    expect(zoneToasts(list, true, 6500, seen)).toEqual([])
    // The same zone again with a new time is news.
    expect(zoneToasts([zone('z1', 2000, 7000), ...list], true, 7000, seen).map((t) => t.id)).toEqual(['ai-z1'])
  })

  it('never announces later what came too late or while switched off', () => {
    const seen = new Set<string>()
    expect(zoneToasts([zone('old', 0, 0)], true, 12000, seen)).toEqual([])
    expect(zoneToasts([zone('off', 0, 1000)], false, 2000, seen)).toEqual([])
    expect(zoneToasts([zone('off', 0, 1000)], true, 2000, seen)).toEqual([])
  })

  const snap = (growth: number, done: string[]) => ({
    online: true,
    cls: 'Stegosaurus',
    sex: 'F',
    growth,
    o: Object.fromEntries(done.map((k) => [k, true])),
  })

  it('counts newly met Prime objectives to five and drops the rest', () => {
    const keys = ['bornFromEgg', 'perfectDiet', 'greatMigration', 'notInfertile', 'noMuscleSpasms', 'speciesBonus']
    const four = snap(0.5, keys.slice(0, 4))
    const texts = (a: ReturnType<typeof snap>, b: ReturnType<typeof snap>) => primeToasts(a as never, b as never).map((t) => t.text)
    expect(texts(snap(0.5, keys.slice(0, 3)), snap(0.51, keys.slice(0, 4)))).toHaveLength(1)
    expect(texts(snap(0.5, keys.slice(0, 3)), snap(0.53, keys.slice(0, 4)))).toEqual([])
    expect(texts(four, snap(0.5, keys)).at(-1)).toBe('Đủ điều kiện Prime')
    expect(texts(four, snap(0.5, keys))).toHaveLength(1)
  })
})
