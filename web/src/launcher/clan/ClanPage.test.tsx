import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../../test/fakeHost'
import type { ClanPage as ClanPageType } from './ClanPage'
import { ClanBadge, clanColor, clanNumber, type Clan, type ClanMember } from './clanShared'
import type { Toaster as ToasterType } from '../../notices/toaster'

const now = new Date(2024, 11, 12, 15, 30, 0).getTime()
const me = sampleUser.steamId

const member = (steamId: string, name: string, role: string, over: Partial<ClanMember> = {}): ClanMember =>
  ({ steamId, name, role, online: false, level: 10, class: null, growth: null, hidden: false, ...over }) as ClanMember

function makeClan(over: Partial<Clan> = {}): Clan {
  return {
    id: 'c1',
    name: 'Răng Nanh',
    tag: 'RNG',
    color: '#7cc6fe',
    description: 'Săn đêm ở Gateway',
    level: 3,
    into: 40,
    need: 100,
    capacity: 10,
    fund: 12000,
    members: [
      member(me, 'Mẫu', 'leader'),
      member('2', 'Bạch Long', 'vice', { online: true, class: 'Allosaurus', growth: 0.75 }),
      member('3', 'Cát Vàng', 'member'),
      member('4', 'Đá Xám', 'member', { hidden: true, class: 'Stegosaurus' }),
    ],
    ...over,
  }
}

// The live store stays attached to the first host for the page's lifetime, so
// every case loads the page afresh.
let ClanPage: typeof ClanPageType
let Toaster: typeof ToasterType
let host: ContractHost
let own: { clan: Clan | null; role: string; invites: unknown[]; requests: unknown[] }

beforeEach(async () => {
  vi.resetModules()
  ;({ ClanPage } = await import('./ClanPage'))
  ;({ Toaster } = await import('../../notices/toaster'))
  vi.useFakeTimers({ now, shouldAdvanceTime: true })
  own = { clan: makeClan(), role: 'leader', invites: [], requests: [] }
  host = installContractHost({ state: { auth: { loggedIn: true, user: sampleUser } } })
  host.state.routes['GET /api/me/clan'] = () => ({ status: 200, body: own })
  host.state.routes['GET /api/clans/c1/ledger?page=1'] = { status: 200, body: { rows: [], pages: 1 } }
})
afterEach(() => {
  cleanup()
  removeFakeHost()
  vi.useRealTimers()
})

async function show() {
  render(
    <>
      <ClanPage />
      <Toaster />
    </>,
  )
  await act(async () => {})
}

const user = () => userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
const clanLoads = () => host.state.sent.filter((s) => s.path === '/api/me/clan').length
const posts = () => host.state.sent.filter((s) => s.method !== 'GET')
const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement
const row = (name: string) => screen.getByRole('button', { name }).closest('[data-member]') as HTMLElement
// Text that a name's own isolate (<bdi>) splits into several elements, matched on the element
// that holds it whole.
const whole = (text: string) => (_: string, el: Element | null) => el?.textContent === text && ![...(el?.children ?? [])].some((c) => c.textContent === text)

// A failed load is retried over 12 s of fake time; on a busy machine the first
// case also pays for loading the page's modules.
describe('ClanPage loading', { timeout: 30_000 }, () => {
  it.each([
    [401, null, 'Chưa đăng nhập.'],
    [403, null, 'Chưa đăng nhập.'],
    [409, null, 'Chưa đăng nhập.'],
    [403, 'Bạn bị cấm khỏi clan.', 'Bạn bị cấm khỏi clan.'],
  ])('a %d reply (error %s) reads "%s"', async (status, error, text) => {
    host.state.routes['GET /api/me/clan'] = { status, body: error ? { error } : {} }
    await show()
    await act(async () => {
      await vi.advanceTimersByTimeAsync(13000)
    })
    expect(screen.getByRole('alert').textContent).toContain(`Không tải được dữ liệu. ${text}`)
  })

  it('shows the search and creation view to a player without a clan', async () => {
    own = { clan: null, role: '', invites: [], requests: [] }
    await show()
    expect(screen.getByRole('button', { name: 'Lập clan' })).toBeTruthy()
    expect(screen.getByText('Chưa có lời mời nào')).toBeTruthy()
  })
})

describe('ClanView as leader', () => {
  it('groups members by role and joins the live clan mates', async () => {
    await show()
    act(() => {
      host.live({ type: 'clanmate', t: 1, steamId: '3', name: 'Cát Vàng', online: true, dino: { class: 'Utahraptor', growth: 0.5 } })
      host.live({ type: 'clanmate', t: 1, steamId: '99', name: 'Lạ Mặt', online: true, dino: null })
    })
    const groups = ['Chủ clan', 'Phó clan', 'Thành viên'].map((g) => within(screen.getByRole('region', { name: g })))
    expect(groups[0].getByText('Bạn')).toBeTruthy()
    expect(groups[1].getByText('1/2')).toBeTruthy()
    expect(within(row('Bạch Long')).getByText('Allosaurus 75%')).toBeTruthy()
    expect(within(row('Cát Vàng')).getByText('Online')).toBeTruthy()
    expect(within(row('Cát Vàng')).getByText('Utahraptor 50%')).toBeTruthy()
    expect(within(row('Đá Xám')).getByText('Đã ẩn')).toBeTruthy()
    expect(screen.queryByText('Lạ Mặt')).toBeNull()
  })

  it('promotes a member and reloads, without a toast', async () => {
    host.state.routes['POST /api/clans/c1/role'] = { status: 200, body: { ok: true } }
    await show()
    const before = clanLoads()
    await user().click(within(row('Cát Vàng')).getByRole('button', { name: 'Lên phó' }))
    expect(posts()).toEqual([{ method: 'POST', path: '/api/clans/c1/role', body: { steamId: '3', role: 'vice' } }])
    expect(clanLoads()).toBe(before + 1)
    expect(document.querySelector('[data-sonner-toast]')).toBeNull()
  })

  it('keeps "Lên phó" disabled with two vices while "Hạ" stays', async () => {
    own.clan = makeClan()
    own.clan.members[2].role = 'vice'
    await show()
    expect(within(row('Đá Xám')).getByRole('button', { name: 'Lên phó' }).hasAttribute('disabled')).toBe(true)
    expect(within(row('Bạch Long')).getByRole('button', { name: 'Hạ' }).hasAttribute('disabled')).toBe(false)
  })

  it('keeps the kick confirmation open and shows the refusal when the service says no', async () => {
    host.state.routes['POST /api/clans/c1/kick'] = { status: 403, body: { error: 'Không đủ quyền' } }
    await show()
    const u = user()
    await u.click(button('Đuổi Cát Vàng'))
    const dialog = screen.getByRole('dialog', { name: 'Đuổi thành viên' })
    expect(within(dialog).getByText(whole('Cát Vàng sẽ bị đuổi khỏi clan.'))).toBeTruthy()
    expect(within(dialog).getByText('Cát Vàng').tagName).toBe('BDI')
    await u.click(within(dialog).getByRole('button', { name: 'Đuổi' }))
    expect(await screen.findByText('Không đủ quyền')).toBeTruthy()
    expect(screen.getByRole('dialog', { name: 'Đuổi thành viên' })).toBeTruthy()
  })

  it.each([
    [{ status: 500, body: null }, 'Không thực hiện được'],
    [{ status: 200, body: { error: 'Quỹ chưa đủ' } }, 'Quỹ chưa đủ'],
  ])('reports a refused upgrade (%j) as "%s"', async (reply, text) => {
    host.state.routes['POST /api/clans/c1/upgrade'] = reply
    await show()
    const u = user()
    await u.click(button('Nâng sức chứa'))
    const dialog = screen.getByRole('dialog', { name: 'Nâng sức chứa' })
    expect(within(dialog).getByText('Sức chứa lên 15 người, trừ 30 000 coin từ quỹ. Quỹ chưa đủ.')).toBeTruthy()
    await u.click(within(dialog).getByRole('button', { name: 'Nâng' }))
    expect(await screen.findByText(text)).toBeTruthy()
  })

  it.each([
    [20, null],
    [15, 'Sức chứa lên 20 người, trừ 50 000 coin từ quỹ. Quỹ chưa đủ.'],
  ])('a clan of capacity %d offers %s', async (capacity, body) => {
    own.clan = makeClan({ capacity })
    await show()
    if (body === null) {
      expect(screen.queryByRole('button', { name: 'Nâng sức chứa' })).toBeNull()
      return
    }
    await user().click(button('Nâng sức chứa'))
    expect(screen.getByText(body)).toBeTruthy()
  })

  it('deposits digits only, at most nine, and closes on success', async () => {
    host.state.routes['POST /api/clans/c1/deposit'] = { status: 200, body: { ok: true } }
    await show()
    const u = user()
    await u.click(button('Nạp'))
    const field = screen.getByRole('textbox', { name: 'Số coin' }) as HTMLInputElement
    await u.type(field, '12a3')
    expect(field.value).toBe('123')
    await u.clear(field)
    await u.type(field, '1234567890')
    expect(field.value).toBe('123456789')
    await u.click(button('Nạp 123 456 789'))
    expect(posts().at(-1)).toEqual({ method: 'POST', path: '/api/clans/c1/deposit', body: { amount: 123456789 } })
    expect(await screen.findByText('Đã nạp quỹ')).toBeTruthy()
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it('enables "Giải tán" only for the exact clan name, trailing blanks allowed', async () => {
    await show()
    const u = user()
    await u.click(button('Giải tán'))
    const dialog = within(screen.getByRole('dialog', { name: 'Giải tán clan' }))
    const field = dialog.getByRole('textbox', { name: 'Tên clan' })
    const disband = () => dialog.getByRole('button', { name: 'Giải tán' }).hasAttribute('disabled')
    await u.type(field, 'răng nanh')
    expect(disband()).toBe(true)
    fireEvent.change(field, { target: { value: 'Răng Nanh  ' } })
    expect(disband()).toBe(false)
  })

  it('invites by trimmed name and clears the field; a full clan cannot invite', async () => {
    host.state.routes['POST /api/clans/c1/invite'] = { status: 200, body: {} }
    await show()
    const u = user()
    const field = screen.getByRole('textbox', { name: 'Tên hoặc mã kết bạn' }) as HTMLInputElement
    await u.type(field, '  Bạn Mới ')
    await u.click(button('Mời'))
    expect(posts().at(-1)).toEqual({ method: 'POST', path: '/api/clans/c1/invite', body: { code: 'Bạn Mới' } })
    expect(field.value).toBe('')
    cleanup()
    own.clan = makeClan({ capacity: 4 })
    await show()
    expect(screen.getByText('Clan đã đầy, nâng sức chứa để mời thêm.')).toBeTruthy()
    expect(button('Mời').disabled).toBe(true)
  })
})

describe('ClanView as vice', () => {
  it('manages without colours, transfer or disband, and kicks only members', async () => {
    own.role = 'vice'
    await show()
    expect(screen.getByLabelText('Quản lý')).toBeTruthy()
    expect(screen.queryByRole('button', { name: /^Màu #/ })).toBeNull()
    expect(screen.queryByRole('button', { name: 'Chuyển chủ' })).toBeNull()
    expect(screen.queryByRole('button', { name: 'Giải tán' })).toBeNull()
    expect(screen.queryByRole('button', { name: 'Lên phó' })).toBeNull()
    expect(screen.queryByRole('button', { name: 'Đuổi Mẫu' })).toBeNull()
    expect(screen.queryByRole('button', { name: 'Đuổi Bạch Long' })).toBeNull()
    expect(screen.getByRole('button', { name: 'Đuổi Cát Vàng' })).toBeTruthy()
    expect(screen.getByRole('button', { name: 'Rời clan' })).toBeTruthy()
  })

  it('leaves the clan and shows the search view after the reload', async () => {
    own.role = 'member'
    host.state.routes['POST /api/clans/c1/leave'] = () => {
      own = { clan: null, role: '', invites: [], requests: [] }
      return { status: 200, body: {} }
    }
    await show()
    expect(screen.queryByLabelText('Quản lý')).toBeNull()
    const u = user()
    await u.click(button('Rời clan'))
    await u.click(within(screen.getByRole('dialog', { name: 'Rời clan' })).getByRole('button', { name: 'Rời clan' }))
    expect(await screen.findByText('Đã rời clan')).toBeTruthy()
    expect(await screen.findByRole('button', { name: 'Lập clan' })).toBeTruthy()
  })
})

describe('ClanLedger', () => {
  it('signs amounts, names the rows and pages through the history', async () => {
    host.state.routes['GET /api/clans/c1/ledger?page=1'] = {
      status: 200,
      body: {
        pages: 2,
        rows: [
          { kind: 'deposit', name: 'Bạch Long', at: now - 5 * 60000, amount: 2500 },
          { kind: 'upgrade', name: 'Mẫu', at: now - 3 * 3600000, amount: -15000 },
          { kind: 'found', name: 'Mẫu', at: now - 2 * 86400000, amount: 0 },
        ],
      },
    }
    host.state.routes['GET /api/clans/c1/ledger?page=2'] = { status: 500, body: null }
    await show()
    const ledger = within(screen.getByLabelText('Lịch sử quỹ'))
    expect(ledger.getByText('+2 500')).toBeTruthy()
    expect(ledger.getByText('5 phút trước')).toBeTruthy()
    expect(ledger.getByText('Nâng sức chứa')).toBeTruthy()
    expect(ledger.getByText('\u221215 000')).toBeTruthy()
    expect(ledger.getByText('Lập clan')).toBeTruthy()
    expect(ledger.getByText(whole('Mẫu · 2 ngày trước'))).toBeTruthy()
    expect(ledger.getByText('1/2')).toBeTruthy()
    await user().click(ledger.getByRole('button', { name: 'Sau' }))
    expect(await ledger.findByText('Không tải được lịch sử.')).toBeTruthy()
  })
})

describe('clan colour and numbers', () => {
  it.each([
    ['#7CC6FE', '#7cc6fe'],
    ['red', '#a7ae96'],
    ['#fff', '#a7ae96'],
    ['#123456; background: url(https://x)', '#a7ae96'],
    [null, '#a7ae96'],
  ])('uses %j as %s', (given, used) => {
    expect(clanColor(given)).toBe(used)
    const { container } = render(<ClanBadge tag="RNG" color={given} />)
    expect((container.firstChild as HTMLElement).getAttribute('style')).not.toContain('url(')
  })

  it.each([
    [20000, '20 000'],
    [999.6, '1 000'],
    [1234567, '1 234 567'],
    [0, '0'],
  ])('%d reads %s', (n, text) => {
    expect(clanNumber(n)).toBe(text)
  })
})
