import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installContractHost, proxyPathAllowed, removeFakeHost, sampleUser, type ContractHost } from '../../test/fakeHost'
import { Toaster } from '../../notices/toaster'
import type { ClanSummary } from './clanShared'
import { cleanTag, NoClanView, QUERY_TOO_LONG, searchPath } from './NoClanView'

const summary = (id: string, name: string, tag: string, members = 3, capacity = 10): ClanSummary => ({
  id,
  name,
  tag,
  color: '#f4a259',
  level: 2,
  members,
  capacity,
})

let host: ContractHost
let onDone: () => void
beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true })
  onDone = vi.fn()
  host = installContractHost({ state: { auth: { loggedIn: true, user: sampleUser } } })
  host.state.routes['GET /api/economy/quests'] = { status: 200, body: { quests: [], balance: 45000 } }
  host.state.routes['GET /api/clans?q=&page=1'] = {
    status: 200,
    body: { clans: [summary('c1', 'Răng Nanh', 'RNG'), summary('c2', 'Đầm Lầy', 'DAM', 5, 5)], pages: 1, requested: [] },
  }
})
afterEach(() => {
  cleanup()
  removeFakeHost()
  vi.useRealTimers()
})

async function show(invites: unknown[] = []) {
  render(
    <>
      <NoClanView invites={invites as never} onDone={onDone} />
      <Toaster />
    </>,
  )
  await act(async () => {
    await vi.advanceTimersByTimeAsync(300)
  })
}

const user = () => userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
const searches = () => host.state.sent.filter((s) => s.path.startsWith('/api/clans?')).map((s) => s.path)
const posts = () => host.state.sent.filter((s) => s.method !== 'GET')

describe('search path', () => {
  it.each([
    ['Răng Nanh', '/api/clans?q=R%C4%83ng%20Nanh&page=1'],
    ["(Rex)! *O'Neil*", '/api/clans?q=%28Rex%29%21%20%2AO%27Neil%2A&page=1'],
    ['  a&b=c  ', '/api/clans?q=a%26b%3Dc&page=1'],
  ])('encodes %j so that the host lets it through', (text, path) => {
    expect(searchPath(text, 1)).toBe(path)
    expect(proxyPathAllowed('GET', path)).toBe(true)
  })

  it('refuses a text whose query would pass the host limit', () => {
    expect(searchPath('a'.repeat(111), 1)).not.toBeNull()
    expect(searchPath('a'.repeat(112), 1)).toBeNull()
    // Each of these letters takes six bytes encoded.
    expect(searchPath('ă'.repeat(19), 1)).toBeNull()
  })
})

describe('ClanSearch', () => {
  it('lists clans, marks full ones and sends one search 250 ms after the last keystroke', async () => {
    await show()
    expect(searches()).toEqual(['/api/clans?q=&page=1'])
    const list = within(screen.getByLabelText('Tìm clan', { selector: 'div' }))
    expect(list.getByText('Cấp 2 · 5/5 người')).toBeTruthy()
    expect(list.getByText('Đầy')).toBeTruthy()
    const buttons = list.getAllByRole('button', { name: 'Xin vào' }) as HTMLButtonElement[]
    expect(buttons.map((b) => b.disabled)).toEqual([false, true])

    host.state.routes['GET /api/clans?q=r%28x%29&page=1'] = { status: 200, body: { clans: [], pages: 1 } }
    const field = screen.getByRole('textbox', { name: 'Tìm clan' })
    for (const text of ['r', 'r(', 'r(x', 'r(x)']) {
      fireEvent.change(field, { target: { value: text } })
      await act(async () => {
        await vi.advanceTimersByTimeAsync(100)
      })
    }
    expect(searches()).toHaveLength(1)
    await act(async () => {
      await vi.advanceTimersByTimeAsync(200)
    })
    expect(searches()).toEqual(['/api/clans?q=&page=1', '/api/clans?q=r%28x%29&page=1'])
    expect(screen.getByText('Không có clan nào')).toBeTruthy()
    expect(screen.getByText('Thử tên hoặc tag khác.')).toBeTruthy()
  })

  it('shows a too-long text as such and sends nothing', async () => {
    await show()
    fireEvent.change(screen.getByRole('textbox', { name: 'Tìm clan' }), { target: { value: 'x'.repeat(200) } })
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000)
    })
    expect(screen.getByRole('alert').textContent).toBe(QUERY_TOO_LONG)
    expect(searches()).toHaveLength(1)
  })

  it.each([
    ['a 503', { status: 503, body: null }, 'Máy chủ lỗi.'],
    ['a failed call', null, 'Lỗi kết nối.'],
  ])('reads %s as an error and retries', async (_what, reply, text) => {
    if (reply) host.state.routes['GET /api/clans?q=&page=1'] = reply
    else {
      removeFakeHost()
      host = installContractHost({
        state: { auth: { loggedIn: true, user: sampleUser } },
        overrides: { garage: () => Promise.reject(new Error('socket closed')) },
      })
    }
    await show()
    expect(screen.getByRole('alert').textContent).toContain(text)
    const before = host.calls.length
    await user().click(screen.getByRole('button', { name: 'Thử lại' }))
    await act(async () => {
      await vi.advanceTimersByTimeAsync(300)
    })
    expect(host.calls.length).toBe(before + 1)
  })

  it('asks to join once; clans already asked read "Đã gửi"', async () => {
    host.state.routes['GET /api/clans?q=&page=1'] = {
      status: 200,
      body: { clans: [summary('c1', 'Răng Nanh', 'RNG'), summary('c3', 'Lá Kim', 'LKM')], pages: 3, page: 1, requested: ['c3'] },
    }
    host.state.routes['POST /api/clans/c1/join'] = { status: 200, body: {} }
    await show()
    const u = user()
    expect(screen.getByText('Trang 1/3')).toBeTruthy()
    expect((screen.getByRole('button', { name: 'Trước' }) as HTMLButtonElement).disabled).toBe(true)
    expect((screen.getByRole('button', { name: 'Đã gửi' }) as HTMLButtonElement).disabled).toBe(true)
    await u.click(screen.getByRole('button', { name: 'Xin vào' }))
    expect(posts()).toEqual([{ method: 'POST', path: '/api/clans/c1/join', body: null }])
    expect(await screen.findByText('Đã gửi đơn xin vào')).toBeTruthy()
    expect(screen.getAllByRole('button', { name: 'Đã gửi' })).toHaveLength(2)
  })
})

describe('founding a clan', () => {
  it.each([
    ['ab-1x9z', 'AB1X9'],
    ['rex', 'REX'],
    ['ă!4', '4'],
  ])('turns the tag %j into %s', (typed, tag) => {
    expect(cleanTag(typed)).toBe(tag)
  })

  it('enables founding for valid fields only and sends the trimmed name', async () => {
    host.state.routes['POST /api/clans'] = { status: 200, body: { id: 'c9' } }
    await show()
    expect(screen.getByText('Ví còn 45 000 coin')).toBeTruthy()
    expect(screen.getByText('20 000 coin')).toBeTruthy()
    const u = user()
    const found = () => screen.getByRole('button', { name: 'Lập clan' }) as HTMLButtonElement
    const name = screen.getByPlaceholderText('3–24 ký tự')
    const tag = screen.getByPlaceholderText('2–5 chữ hoặc số') as HTMLInputElement
    await u.type(tag, 'ab-1x9z')
    expect(tag.value).toBe('AB1X9')
    await u.type(name, 'ab')
    expect(found().disabled).toBe(true)
    await u.clear(name)
    await u.type(name, '  abc  ')
    expect(screen.getByText('3/24')).toBeTruthy()
    expect(found().disabled).toBe(false)
    await u.click(found())
    expect(posts()).toEqual([{ method: 'POST', path: '/api/clans', body: { name: 'abc', tag: 'AB1X9' } }])
    expect(await screen.findByText('Đã lập clan')).toBeTruthy()
    expect(onDone).toHaveBeenCalledTimes(1)
  })

  it('hides the wallet line when the balance cannot be read and keeps the fields on a refusal', async () => {
    host.state.routes['GET /api/economy/quests'] = { status: 200, body: { quests: [] } }
    host.state.routes['POST /api/clans'] = { status: 409, body: { error: 'Tag đã có người dùng' } }
    await show()
    const u = user()
    await u.type(screen.getByPlaceholderText('3–24 ký tự'), 'Răng Nanh')
    await u.type(screen.getByPlaceholderText('2–5 chữ hoặc số'), 'RNG')
    await u.click(screen.getByRole('button', { name: 'Lập clan' }))
    expect(await screen.findByText('Tag đã có người dùng')).toBeTruthy()
    expect((screen.getByPlaceholderText('2–5 chữ hoặc số') as HTMLInputElement).value).toBe('RNG')
    expect(onDone).not.toHaveBeenCalled()
    await act(async () => {
      await vi.advanceTimersByTimeAsync(15000)
    })
    expect(screen.queryByText(/^Ví còn/)).toBeNull()
  })
})

describe('clan invitations', () => {
  const invites = [{ id: 'i1', clan: summary('c2', 'Đầm Lầy', 'DAM', 4, 10) }]

  it.each([
    ['Từ chối', '/api/clan-invites/i1/decline', null],
    ['Chấp nhận', '/api/clan-invites/i1/accept', 'Đã vào clan'],
  ])('"%s" posts %s and reloads', async (label, path, toast) => {
    host.state.routes[`POST ${path}`] = { status: 200, body: {} }
    await show(invites)
    expect(screen.getByText('1 mới')).toBeTruthy()
    expect(screen.getByText('Cấp 2 · 4/10 người')).toBeTruthy()
    await user().click(screen.getByRole('button', { name: label }))
    expect(posts()).toEqual([{ method: 'POST', path, body: null }])
    expect(onDone).toHaveBeenCalledTimes(1)
    if (toast) expect(await screen.findByText(toast)).toBeTruthy()
    else expect(screen.queryByText('Đã vào clan')).toBeNull()
  })
})
