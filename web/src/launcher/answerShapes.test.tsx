import { act, cleanup, render } from '@testing-library/react'
import { toast } from 'sonner'
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { decodeAnswer } from '../ipc/apiCheck'
import type { ApiEndpoint } from '../ipc/api.gen'
import type { ProxyReply } from '../ipc/types'
import { forgetGarage } from '../dino/garage'
import { GaragePanel } from '../dino/GaragePanel'
import { installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../test/fakeHost'
import { ClanCardDialog } from './card/ClanCardDialog'
import { CLAN_UNREADABLE } from './clan/ClanPage'
import { PAGE_KEY } from './currentPage'
import { LauncherShell } from './LauncherShell'
import type { PageId } from './pages'
import { installDomShims } from '../test/domShims'

// Every answer the pages read, in every wrong shape a service with a bug, an older or newer
// service or a proxy in the way may give: the page that reads it shows its own error (or goes
// on without what it could not read), and nothing reaches a fallback.

beforeAll(installDomShims)

afterEach(() => {
  toast.dismiss()
  cleanup()
  removeFakeHost()
  forgetGarage()
  sessionStorage.clear()
  vi.restoreAllMocks()
})

const member = { steamId: '76561198000000002', name: 'Rex', role: 'member', online: true, level: 4, class: 'Tyrannosaurus', growth: 0.5, hidden: false }
const leader = { ...member, steamId: sampleUser.steamId, name: 'Mẫu', role: 'leader' }
const clan = { id: 'c1', name: 'Nanh Bạc', tag: 'NB', color: '#2f8a7d', description: 'Săn đêm', level: 2, into: 10, need: 90, capacity: 10, fund: 500, members: [leader, member] }
const summary = { id: 'c2', name: 'Sừng Đá', tag: 'SD', color: '#d9bb72', level: 1, members: 3, capacity: 5 }
const ownClan = { clan, role: 'leader', invites: [], requests: [{ id: 'r1', name: 'Khánh', level: 2, at: 1 }] }
const noClan = { clan: null, role: null, invites: [{ id: 'i1', clan: summary }], requests: [] }
const ledger = { rows: [{ kind: 'deposit', name: 'Rex', at: 1, amount: 50 }], pages: 2 }
const quests = {
  quests: [{ id: 'q1', period: 'daily', label: 'Săn 3 con', blurb: 'Bất kỳ loài nào', needsMod: false, progress: 1, target: 3, reward: 100, exp: 10, done: false, claimed: false }],
  balance: 1200,
  resetAt: { daily: 1, weekly: 2 },
}
const request = { id: 'fr-1', name: 'Minh Châu', avatar: null, at: 1 }
const notification = { id: 1, t: 1, kind: 'admin', title: 'Bảo trì', body: 'Tối nay', meta: {}, important: false, read: false }
const slot = { id: 'g1', species: 'Tyrannosaurus', name: 'Rex', status: 'stored', sex: 'M', growth: 1, elder: false, prime: false, storedAt: 1, slots: { active: ['Hemomania'], parent: null } }
const garage = { slots: [slot], limit: 3, current: { online: false, dino: null }, cooldown: null, command: null, now: 1 }

interface Case {
  /** The endpoint of the answer changed. */
  endpoint: ApiEndpoint
  /** Where its answer is asked for. */
  route: string
  sample: unknown
  /** The page that reads it, the overlay's garage panel or a clan member's card. */
  page: PageId | 'garage' | 'member-card'
  /** What the page shows for an answer it cannot read; null where it goes on without it. */
  failText: string | null
  /** The other answers the page needs. */
  others?: Record<string, unknown>
  /** How long its error may take: a page that counts an unread answer as no answer retries it. */
  wait?: number
  /** How many entries a long list has; 10 000 unless said. */
  long?: number
}

const cases: Case[] = [
  { endpoint: 'GET /api/me/clan', route: 'GET /api/me/clan', sample: ownClan, page: 'clan', failText: CLAN_UNREADABLE, others: { 'GET /api/clans/c1/ledger?page=1': ledger } },
  { endpoint: 'GET /api/clans/{id}/ledger', route: 'GET /api/clans/c1/ledger?page=1', sample: ledger, page: 'clan', failText: 'Không tải được lịch sử.', others: { 'GET /api/me/clan': ownClan } },
  { endpoint: 'GET /api/clans', route: 'GET /api/clans?q=&page=1', sample: { clans: [summary], page: 1, pages: 1, requested: ['c2'] }, page: 'clan', failText: 'Máy chủ lỗi.', others: { 'GET /api/me/clan': noClan, 'GET /api/economy/quests': quests } },
  { endpoint: 'GET /api/economy/quests', route: 'GET /api/economy/quests', sample: quests, page: 'quests', failText: 'Không tải được nhiệm vụ', others: { 'GET /api/me/level': { level: 3, into: 1, need: 9 } } },
  { endpoint: 'GET /api/me/level', route: 'GET /api/me/level', sample: { level: 3, into: 1, need: 9 }, page: 'quests', failText: null, others: { 'GET /api/economy/quests': quests } },
  { endpoint: 'GET /api/me/card', route: 'GET /api/me/card', sample: { card: { birth: 'Mùa mưa', team: 'Bầy Sông', motto: 'Đi săn', avatar: 'dino' } }, page: 'card', failText: 'Không tải được thẻ hồ sơ' },
  { endpoint: 'GET /api/me/clan (card)', route: 'GET /api/me/clan', sample: { clan: { name: 'Nanh Bạc', tag: 'NB', color: '#2f8a7d' } }, page: 'card', failText: null, others: { 'GET /api/me/card': { card: {} } } },
  { endpoint: 'GET /api/friends', route: 'GET /api/friends', sample: { friends: [], incoming: [request], outgoing: [request] }, page: 'home', failText: null },
  { endpoint: 'GET /api/me/notifications', route: 'GET /api/me/notifications', sample: { items: [notification] }, page: 'home', failText: null },
  { endpoint: 'GET /api/me/settings', route: 'GET /api/me/settings', sample: { settings: { hideLeaderboard: true } }, page: 'settings', failText: 'Chưa đăng nhập hoặc máy chủ lỗi.', wait: 60000 },
  {
    endpoint: 'GET /api/clans/{id}/card',
    route: `GET /api/clans/c1/card?steamId=${member.steamId}`,
    sample: { from: { name: 'Rex', class: 'Tyrannosaurus', sex: 'M', growth: 0.5, avatar: null, clan: { name: 'Nanh Bạc', tag: 'NB', color: '#2f8a7d' }, level: 4 }, card: { team: 'Bầy Sông', avatar: 'dino' } },
    page: 'member-card',
    failText: 'Không xem được thẻ.',
  },
  // The garage lays out every slot it is given, and its cost grows faster than the list: 10 000
  // slots take minutes. Its service holds a handful (`limit`); a thousand show it holds.
  { endpoint: 'GET /api/garage', route: 'GET /api/garage', sample: garage, page: 'garage', failText: 'Không tải được garage.', long: 1000 },
]

const wrongOf = (v: unknown): unknown => (typeof v === 'string' ? 7 : typeof v === 'object' && v !== null && !Array.isArray(v) ? 'x' : Array.isArray(v) ? { 0: v[0] } : 'x')

function deep(levels: number): unknown {
  let v: unknown = { x: 1 }
  for (let i = 0; i < levels; i++) v = i % 2 ? [v] : { v }
  return v
}

type Path = (string | number)[]

/** A copy of a list's entry with ids of its own, as a long list from the service has them. */
function entryNumbered(entry: unknown, i: number): unknown {
  const copy = structuredClone(entry)
  if (typeof copy !== 'object' || copy === null || Array.isArray(copy)) return copy
  const fields = copy as Record<string, unknown>
  for (const key of ['id', 'steamId']) if (typeof fields[key] === 'string') fields[key] = `${fields[key]}-${i}`
  return copy
}

/** `sample` with the value at `path` changed by `change` (undefined leaves the field out). */
function changed(sample: unknown, path: Path, change: (v: unknown) => unknown): unknown {
  const out = structuredClone(sample) as Record<string | number, unknown>
  let at = out
  for (const key of path.slice(0, -1)) at = at[key] as Record<string | number, unknown>
  const last = path[path.length - 1]
  const value = change(at[last])
  if (value === undefined) delete at[last]
  else at[last] = value
  return out
}

/** Each field of the sample (lists by their first entry), deepest last. */
function fieldPaths(v: unknown, path: Path = []): Path[] {
  if (Array.isArray(v)) return v.length ? [[...path, 0], ...fieldPaths(v[0], [...path, 0]).slice(1)] : []
  if (typeof v !== 'object' || v === null) return []
  return Object.entries(v).flatMap(([key, inner]) => [[...path, key], ...fieldPaths(inner, [...path, key]).filter((p) => p.length > path.length + 1)])
}

/** The wrong shapes of one sample, each named. */
function variants(sample: unknown, long = 10000): [string, unknown][] {
  const out: [string, unknown][] = [
    ['a text for the whole answer', 'x'],
    ['null for the whole answer', null],
    ['a list for the whole answer', []],
    ['an extra field', { ...(sample as object), extra: { more: [1, 2] } }],
    ['nothing at all', {}],
  ]
  for (const path of fieldPaths(sample)) {
    const name = path.join('.')
    out.push([`${name}: the wrong type`, changed(sample, path, wrongOf)], [`${name}: null`, changed(sample, path, () => null)])
    if (typeof path[path.length - 1] === 'string') out.push([`${name}: missing`, changed(sample, path, () => undefined)])
    const value = path.reduce<unknown>((v, key) => (v as Record<string | number, unknown>)[key], sample)
    if (Array.isArray(value)) {
      out.push([`${name}: empty`, changed(sample, path, () => [])])
      out.push([`${name}: ${long} entries`, changed(sample, path, (v) => Array.from({ length: long }, (_, i) => entryNumbered((v as unknown[])[0] ?? 1, i)))])
    }
    if (typeof value === 'object' && value !== null && !Array.isArray(value)) out.push([`${name}: an extra field`, changed(sample, path, (v) => ({ ...(v as object), extra: 1 }))])
    if (path.length === 1) out.push([`${name}: nested 2000 deep`, changed(sample, path, () => deep(2000))])
  }
  return out
}

const table = cases.flatMap((c) => variants(c.sample, c.long).map(([name, body]) => [`${c.endpoint}, ${name}`, c, body] as const))

const flush = () => act(async () => {})
const shown = () => document.body.textContent ?? ''

async function renderFor(c: Case, body: unknown): Promise<ContractHost> {
  const routes: Record<string, ProxyReply> = {}
  for (const [route, sample] of Object.entries(c.others ?? {})) routes[route] = { status: 200, body: sample }
  routes[c.route] = { status: 200, body }
  const host = installContractHost({ state: { auth: { loggedIn: true, user: sampleUser }, routes } })
  if (c.page === 'garage') render(<GaragePanel active />)
  else if (c.page === 'member-card') render(<ClanCardDialog clanId="c1" who={member} onClose={() => {}} />)
  else {
    sessionStorage.setItem(PAGE_KEY, c.page)
    render(<LauncherShell />)
  }
  return host
}

describe('a wrongly shaped web answer', () => {
  it('is tried in every shape for every endpoint the pages read', () => {
    expect(new Set(cases.map((c) => c.endpoint)).size).toBe(cases.length)
    expect(table.length).toBeGreaterThan(cases.length * 10)
  })

  it.each(table)('%s: stays in its page', { timeout: 240000 }, async (_name, c, body) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const host = await renderFor(c, body)
    const [method, path] = [c.route.split(' ')[0], c.route.slice(c.route.indexOf(' ') + 1)]
    await vi.waitFor(() => expect(host.state.sent.some((s) => s.method === method && s.path === path)).toBe(true), { timeout: 30000 })
    const decoded = decodeAnswer(c.endpoint, body)
    if (c.failText !== null && !decoded.ok) {
      await vi.waitFor(() => expect(shown()).toContain(c.failText), { timeout: c.wait ?? 10000, interval: 100 })
      // The report names the endpoint and the field.
      const field = decoded.misfit.field
      expect(host.state.reports.map((r) => r.message)).toContainEqual(expect.stringContaining(`${c.endpoint}: field ${field} `))
    } else {
      for (let i = 0; i < 5; i++) await flush()
      if (c.failText !== null) expect(shown()).not.toContain(c.failText)
    }
    expect(shown()).not.toContain('Launcher gặp lỗi')
    expect(shown()).not.toContain('Trang này gặp lỗi')
    if (c.page !== 'garage' && c.page !== 'member-card') expect(document.querySelector('[data-sidebar]')).not.toBeNull()
  })
})
