import { act, cleanup, render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { toast } from 'sonner'
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../test/fakeHost'
import { liveMessage } from '../test/liveMessages'
import { PAGE_KEY } from './currentPage'
import { LauncherShell } from './LauncherShell'
import { pages, type PageId } from './pages'
import { bareDirectionTexts, LRI, RLO } from '../test/bidi'
import { installDomShims } from '../test/domShims'

// A name from the service or another player may hold a right-to-left override (U+202E) or an
// isolate opener (U+2066) that is never closed. Shown bare, it turns the text after it around:
// every such text sits inside an isolating element.

beforeAll(installDomShims)

afterEach(() => {
  toast.dismiss()
  cleanup()
  removeFakeHost()
  sessionStorage.clear()
})

const n = (text: string) => `${RLO}${text}`
const m = (text: string) => `${LRI}${text}`

const members = [
  { steamId: sampleUser.steamId, name: n('Mẫu'), role: 'leader', online: true, level: 4, class: 'Tyrannosaurus', growth: 0.5, hidden: false },
  { steamId: '76561198000000002', name: m('Rex'), role: 'vice', online: false, level: 3, class: null, growth: null, hidden: false },
  { steamId: '76561198000000003', name: n('Mi'), role: 'member', online: true, level: 2 },
]
const clan = { id: 'c1', name: n('Nanh Bạc'), tag: m('NB'), color: '#2f8a7d', description: n('Săn đêm'), level: 2, into: 10, need: 90, capacity: 10, fund: 500, members }
const summary = { id: 'c2', name: m('Sừng Đá'), tag: n('SD'), color: '#d9bb72', level: 1, members: 3, capacity: 5 }
const request = { id: 'fr-1', name: n('Minh Châu'), avatar: null, at: 1 }
const quest = { id: 'q1', period: 'daily', label: n('Săn 3 con'), blurb: m('Bất kỳ loài nào'), progress: 1, target: 3, reward: 100 }

function routes(ownClan: unknown) {
  return {
    'GET /api/me/clan': { status: 200, body: ownClan },
    'GET /api/clans/c1/ledger?page=1': { status: 200, body: { rows: [{ kind: 'deposit', name: n('Rex'), at: 1, amount: 50 }, { kind: 'upgrade', name: m('Mi'), at: 1, amount: -9 }], pages: 1 } },
    'GET /api/clans?q=&page=1': { status: 200, body: { clans: [summary], page: 1, pages: 1, requested: [] } },
    'GET /api/economy/quests': { status: 200, body: { quests: [quest], balance: 1200 } },
    'GET /api/me/level': { status: 200, body: { level: 3, into: 1, need: 9 } },
    'GET /api/me/card': { status: 200, body: { card: { birth: n('Mùa mưa'), team: m('Bầy'), motto: n('Đi săn'), avatar: 'steam' } } },
    'GET /api/friends': { status: 200, body: { friends: [], incoming: [request], outgoing: [{ ...request, id: 'fr-2', name: m('Hoàng') }] } },
    'GET /api/me/notifications': { status: 200, body: { items: [{ id: 1, t: 1, kind: 'admin', title: n('Bảo trì'), body: m('Tối nay'), meta: {}, important: false, read: false }] } },
  }
}

const withClan = { clan, role: 'leader', invites: [], requests: [{ id: 'r1', name: m('Khánh'), level: 2, at: 1 }] }
const withoutClan = { clan: null, role: null, invites: [{ id: 'i1', clan: summary }], requests: [] }

function livePush(host: ContractHost) {
  const now = Date.now()
  host.live(liveMessage('player', { name: n('Mẫu') }))
  host.live(liveMessage('friend', { steamId: 'f1', name: n('Bạn'), online: true, dino: { class: 'Stegosaurus', growth: 0.8 } }))
  host.live(liveMessage('friend', { steamId: 'f2', name: m('Bạn khác'), online: false }))
  host.live(liveMessage('kill', { id: 'k1', t: now, cause: 'player', killer: { kind: 'player', name: n('Kẻ săn'), class: 'Tyrannosaurus' }, victim: { kind: 'player', name: m('Con mồi'), class: 'Dryosaurus' } }))
  host.live(liveMessage('server', { t: now, name: n('Máy chủ'), online: 3, maxPlayers: 10, map: m('Gateway') }))
  host.live(liveMessage('friend-request', { id: 'fr-1', from: { name: n('Minh Châu'), avatar: null } }))
}

async function show(page: PageId, ownClan: unknown): Promise<ContractHost> {
  sessionStorage.setItem(PAGE_KEY, page)
  const host = installContractHost({
    state: {
      auth: { loggedIn: true, user: { ...sampleUser, name: n('Mẫu') } },
      routes: routes(ownClan),
      liveStatus: 'open',
      kills: [],
      server: { type: 'server', t: 0, name: n('Máy chủ'), online: 3, maxPlayers: 10, map: m('Gateway'), reachable: true },
    },
  })
  render(<LauncherShell />)
  await act(async () => {})
  await act(async () => livePush(host))
  return host
}

const shownTexts = (text: string) => (document.body.textContent ?? '').includes(text)
const waitToShow = (text: string) => vi.waitFor(() => expect(shownTexts(text)).toBe(true), { timeout: 10000 })

describe('names from the service and from other players', () => {
  it.each(pages.map((p) => [p.id, p.id === 'clan' ? withClan : withoutClan] as const))('are isolated on the %s page', async (page, ownClan) => {
    await show(page, ownClan)
    // Its loads are in: the fake host answers at once.
    for (let i = 0; i < 5; i++) await act(async () => {})
    expect(shownTexts(n('Mẫu'))).toBe(true)
    expect(bareDirectionTexts()).toEqual([])
  })

  it.each([
    ['a clan', withClan, n('Nanh Bạc')],
    ['no clan', withoutClan, m('Sừng Đá')],
  ])('are isolated on the clan page with %s', async (_name, ownClan, shown) => {
    await show('clan', ownClan)
    await waitToShow(shown)
    expect(bareDirectionTexts()).toEqual([])
  })

  it('are isolated in the home page\'s kill and friend tables and the notification centre', async () => {
    const user = userEvent.setup()
    await show('home', withoutClan)
    await waitToShow(m('Con mồi'))
    expect(bareDirectionTexts()).toEqual([])
    await user.click(screen.getByRole('button', { name: /^Bạn bè/ }))
    await waitToShow(m('Hoàng'))
    expect(bareDirectionTexts()).toEqual([])
    await user.click(screen.getByRole('button', { name: /^Thông báo/ }))
    await waitToShow(n('Bảo trì'))
    expect(bareDirectionTexts()).toEqual([])
  })

  it('are isolated on the card and quests pages once their loads are in', async () => {
    await show('card', withClan)
    await waitToShow(n('Đi săn'))
    expect(bareDirectionTexts()).toEqual([])
    cleanup()
    removeFakeHost()
    await show('quests', withClan)
    await waitToShow(n('Săn 3 con'))
    expect(bareDirectionTexts()).toEqual([])
  })
})
