import { act, cleanup, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { ProxyReply } from '../../ipc/types'
import { accountSettingsDefaults, type AccountSettings } from '../../stores/accountSettings'
import { installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../../test/fakeHost'
import { Toaster } from '../../notices/toaster'
import { PrivacySettingsPage } from './PrivacySettingsPage'

/** The web service's copy of the settings, and the PUTs it holds unanswered. */
let stored: AccountSettings
let held: { body: AccountSettings; answer: (reply: ProxyReply) => void }[]
let host: ContractHost

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true })
  stored = structuredClone(accountSettingsDefaults)
  held = []
  host = installContractHost({ state: { auth: { loggedIn: true, user: sampleUser } } })
  host.state.routes['GET /api/me/settings'] = () => ({ status: 200, body: { settings: stored } })
  host.state.routes['GET /api/me/clan'] = { status: 200, body: { clan: null, role: null } }
  host.state.routes['PUT /api/me/settings'] = (body) =>
    new Promise<ProxyReply>((resolve) => {
      held.push({
        body: body as AccountSettings,
        answer: (reply) => {
          if (reply.status < 400 && !(reply.body as { error?: string } | null)?.error) stored = structuredClone(body as AccountSettings)
          resolve(reply)
        },
      })
    })
})
afterEach(() => {
  cleanup()
  removeFakeHost()
  vi.useRealTimers()
})

async function show() {
  render(
    <>
      <PrivacySettingsPage />
      <Toaster />
    </>,
  )
  await act(async () => {})
}

const user = () => userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
const toggle = (name: string) => screen.getByRole('switch', { name })
const on = (name: string) => toggle(name).getAttribute('aria-checked') === 'true'
const answer = async (reply: ProxyReply) => {
  await act(async () => {
    held.shift()!.answer(reply)
  })
}

describe('PrivacySettingsPage saves', () => {
  it('sends one save at a time and keeps a later edit when an earlier save fails', async () => {
    await show()
    const u = user()
    await u.click(toggle('Ẩn vị trí với bạn bè'))
    await u.click(within(screen.getByRole('group', { name: 'Lời mời kết bạn' })).getByRole('button', { name: 'Không ai' }))
    // Both edits show at once, but only the first is on its way.
    expect(on('Ẩn vị trí với bạn bè')).toBe(true)
    expect(held).toHaveLength(1)

    await answer({ status: 500, body: { error: 'database' } })
    expect(await screen.findByText('Không lưu được cài đặt')).toBeTruthy()
    expect(on('Ẩn vị trí với bạn bè')).toBe(false)
    const pressed = within(screen.getByRole('group', { name: 'Lời mời kết bạn' })).getByRole('button', { pressed: true })
    expect(pressed.textContent).toBe('Không ai')

    // The second save carries the second edit alone, on top of what the service holds.
    expect(held).toHaveLength(1)
    expect(held[0].body.privacy.friends.hidePos).toBe(false)
    expect(held[0].body.friendRequests).toBe('none')
    await answer({ status: 200, body: { ok: true } })
    expect(stored.friendRequests).toBe('none')
    expect(stored.privacy.friends.hidePos).toBe(false)
    expect(held).toHaveLength(0)
  })

  it('folds edits made during a save into the next one, so none is lost', async () => {
    await show()
    const u = user()
    await u.click(toggle('Ẩn khủng long với clan'))
    await u.click(toggle('Thông báo Battle'))
    await u.click(toggle('Ẩn tên trên bảng xếp hạng'))
    expect(held).toHaveLength(1)
    await answer({ status: 200, body: {} })
    expect(held).toHaveLength(1)
    await answer({ status: 200, body: {} })
    expect(stored).toMatchObject({ privacy: { clan: { hideDino: true } }, notify: { battle: false }, hideLeaderboard: true })
    expect(host.state.sent.filter((s) => s.method === 'PUT')).toHaveLength(2)
  })

  it.each([
    ['a refusal in the body', { status: 200, body: { error: 'nope' } }],
    ['a 403', { status: 403, body: null }],
  ])('rolls back on %s', async (_what, reply) => {
    await show()
    await user().click(toggle('Thông báo lời mời'))
    expect(on('Thông báo lời mời')).toBe(false)
    await answer(reply)
    expect(on('Thông báo lời mời')).toBe(true)
    expect(stored.notify.invites).toBe(true)
  })
})

describe('PrivacySettingsPage display', () => {
  it.each([
    ['leader', true],
    ['vice', false],
    ['Leader', false],
  ])('a %s sees the clan-wide switch: %s', async (role, shown) => {
    stored.privacy.clanHideAll = true
    host.state.routes['GET /api/me/clan'] = { status: 200, body: { clan: { id: 'c1' }, role } }
    await show()
    expect(screen.queryByRole('switch', { name: 'Ẩn tất cả trong clan' }) !== null).toBe(shown)
  })

  it('shows the loaded record and the load failure', async () => {
    stored.cardsFrom = 'friends'
    await show()
    const pressed = within(screen.getByRole('group', { name: 'Nhận thẻ hồ sơ' })).getByRole('button', { pressed: true })
    expect(pressed.textContent).toBe('Bạn bè và clan')
    cleanup()
    host.state.routes['GET /api/me/settings'] = { status: 401, body: null }
    await show()
    await act(async () => {
      await vi.advanceTimersByTimeAsync(13000)
    })
    expect(screen.getByRole('alert').textContent).toContain('Chưa đăng nhập hoặc máy chủ lỗi.')
  })
})
