import { act, cleanup, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { toast } from 'sonner'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { ProxyReply } from '../../ipc/types'
import { installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../../test/fakeHost'
import { Toaster } from '../../notices/toaster'
import { QuestsPage } from './QuestsPage'

const now = new Date(2024, 11, 12, 15, 30, 0).getTime()
const quest = (id: string, over: Record<string, unknown> = {}) => ({
  id,
  period: 'daily',
  label: `Nhiệm vụ ${id}`,
  blurb: 'Làm gì đó',
  needsMod: false,
  progress: 1,
  target: 3,
  reward: 250,
  done: false,
  claimed: false,
  ...over,
})

let host: ContractHost
beforeEach(() => {
  vi.useFakeTimers({ now, shouldAdvanceTime: true })
  host = installContractHost({ state: { auth: { loggedIn: true, user: sampleUser } } })
  host.state.routes['GET /api/me/level'] = { status: 200, body: { level: 7, into: 340, need: 1200 } }
})
afterEach(() => {
  cleanup()
  toast.dismiss()
  removeFakeHost()
  vi.useRealTimers()
})

const toasts = () => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent)
// The toaster shows a toast on its next timer turn.
const seeToast = (text: string) => vi.waitFor(() => expect(toasts()).toContain(text))
const gets = (path: string) => host.state.sent.filter((s) => s.method === 'GET' && s.path === path).length
const flush = () => act(async () => {})

async function show(list: ProxyReply | ((body: unknown) => ProxyReply)) {
  host.state.routes['GET /api/economy/quests'] = list
  render(
    <>
      <QuestsPage />
      <Toaster />
    </>,
  )
  await flush()
}

describe('QuestsPage', () => {
  it('shows placeholders while the list loads', async () => {
    const pending = installContractHost({
      state: { auth: { loggedIn: true, user: sampleUser } },
      overrides: { garage: () => new Promise(() => {}) },
    })
    render(<QuestsPage />)
    await flush()
    expect(pending.calls.filter((c) => c.cmd === 'garage')).toHaveLength(2)
    expect(document.querySelectorAll('.skeleton').length).toBeGreaterThanOrEqual(6)
    expect(screen.queryByText('Hằng ngày')).toBeNull()
  })

  it.each([
    ['the reply error', { status: 503, body: { error: 'Kinh tế đang bảo trì' } }, 'Kinh tế đang bảo trì'],
    ['a fixed text', { status: 200, body: { balance: 3 } }, 'Không tải được nhiệm vụ'],
  ])('shows a failed load with %s and loads again on retry', async (_, reply, text) => {
    await show(reply)
    await act(() => vi.advanceTimersByTimeAsync(13000))
    expect(screen.getByRole('alert').textContent).toContain(`Không tải được dữ liệu. ${text}`)
    host.state.routes['GET /api/economy/quests'] = { status: 200, body: { quests: [quest('a')], balance: 10 } }
    await userEvent.setup({ advanceTimers: vi.advanceTimersByTime }).click(screen.getByRole('button', { name: 'Thử lại' }))
    // The retried load answers after a few turns of the fake host, more of them on a busy machine.
    expect(await screen.findByRole('listitem', { name: 'Nhiệm vụ a' }, { timeout: 5000 })).toBeTruthy()
  })

  it('shows the empty state for an empty list', async () => {
    await show({ status: 200, body: { quests: [], balance: 0 } })
    expect(screen.getByText('Chưa có nhiệm vụ')).toBeTruthy()
    expect(screen.getByText('Quay lại sau khi server đặt nhiệm vụ mới.')).toBeTruthy()
  })

  it('shows the level, the balance and each period with its reset, claimable first', async () => {
    await show({
      status: 200,
      body: {
        quests: [
          quest('a', { claimed: true, done: true }),
          quest('b'),
          quest('c', { done: true, progress: 5, needsMod: true }),
          quest('w', { period: 'weekly', reward: 1500, exp: 99 }),
          quest('x', { period: 'monthly' }),
        ],
        balance: 12500,
        resetAt: { daily: now + 90 * 60000 },
      },
    })
    const header = screen.getByRole('region', { name: 'Cấp và số dư' })
    expect(header.textContent).toContain('7')
    expect(header.textContent).toContain('12.500 coin')
    expect(within(header).getByRole('meter', { name: 'EXP' }).getAttribute('aria-valuenow')).toBe('340')

    const daily = screen.getByRole('region', { name: 'Hằng ngày' })
    expect(daily.textContent).toContain('Làm mới sau 1 giờ 30 phút')
    expect(within(daily).getAllByRole('listitem').map((li) => li.getAttribute('aria-label'))).toEqual(['Nhiệm vụ c', 'Nhiệm vụ b', 'Nhiệm vụ a'])
    const c = within(daily).getByRole('listitem', { name: 'Nhiệm vụ c' })
    // Progress above the target shows the target and a full bar.
    expect(c.textContent).toContain('3 / 3')
    expect((within(c).getByRole('meter').firstChild as HTMLElement).style.width).toBe('100%')
    expect(c.textContent).toContain('Làm gì đó · Cần mod server')
    expect(c.textContent).toContain('+25 EXP')
    expect(within(daily).getByRole('listitem', { name: 'Nhiệm vụ a' }).textContent).toContain('Đã nhận')
    expect(within(daily).getByRole('listitem', { name: 'Nhiệm vụ b' }).textContent).toContain('Đang làm')

    const weekly = screen.getByRole('region', { name: 'Hằng tuần' })
    expect(weekly.textContent).not.toContain('Làm mới sau')
    expect(weekly.textContent).toContain('+1.500 coin')
    expect(weekly.textContent).toContain('+99 EXP')
    expect(screen.queryByText('Nhiệm vụ x')).toBeNull()
  })

  it('claims a reward once, then loads the list and the level again', async () => {
    let claimed = false
    await show(() => ({ status: 200, body: { quests: [quest('c', { done: true, claimed, progress: 3 })], balance: claimed ? 250 : 0 } }))
    host.state.routes['POST /api/economy/quests'] = (body) => {
      claimed = (body as { questId: string }).questId === 'c'
      return { status: 200, body: { reward: 300 } }
    }
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
    const before = [gets('/api/economy/quests'), gets('/api/me/level')]
    await user.click(screen.getByRole('button', { name: 'Nhận thưởng' }))
    await flush()
    expect(host.state.sent.filter((s) => s.method === 'POST')).toEqual([{ method: 'POST', path: '/api/economy/quests', body: { questId: 'c' } }])
    await seeToast('+300 coin · +25 EXP')
    expect([gets('/api/economy/quests'), gets('/api/me/level')]).toEqual([before[0] + 1, before[1] + 1])
    // The reload has been asked for; its answer is drawn a moment later.
    await vi.waitFor(() => expect(screen.getByRole('listitem', { name: 'Nhiệm vụ c' }).textContent).toContain('Đã nhận'))
  })

  it.each([
    ['a refused claim shows the reply error and reloads', { status: 409, body: { error: 'Đã nhận thưởng rồi' } }, 'Đã nhận thưởng rồi', 1],
    ['a refusal without a text shows the fixed one', { status: 500, body: null }, 'Không nhận được thưởng', 1],
  ])('%s', async (_, reply, text, reloads) => {
    await show({ status: 200, body: { quests: [quest('c', { done: true })], balance: 0 } })
    host.state.routes['POST /api/economy/quests'] = reply
    const before = gets('/api/economy/quests')
    await userEvent.setup({ advanceTimers: vi.advanceTimersByTime }).click(screen.getByRole('button', { name: 'Nhận thưởng' }))
    await flush()
    await seeToast(text)
    expect(gets('/api/economy/quests')).toBe(before + reloads)
  })

  it('does not reload after a failed call, and allows one claim at a time', async () => {
    let fail: (text: string) => void = () => {}
    const host2 = installContractHost({
      state: { auth: { loggedIn: true, user: sampleUser } },
      overrides: {
        garage: (args: object | undefined) => {
          const { method, path } = args as { method: string; path: string }
          if (method === 'POST') return new Promise((_, reject) => (fail = reject))
          if (path === '/api/me/level') return { status: 404, body: null }
          return { status: 200, body: { quests: [quest('c', { done: true }), quest('d', { done: true })], balance: 0 } }
        },
      },
    })
    render(
      <>
        <QuestsPage />
        <Toaster />
      </>,
    )
    await flush()
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
    const [first, second] = screen.getAllByRole('button', { name: 'Nhận thưởng' }) as HTMLButtonElement[]
    await user.click(first)
    expect(second.disabled).toBe(true)
    const loads = host2.calls.length
    await act(async () => fail('Mất kết nối tới máy chủ'))
    await flush()
    expect(host2.calls.length).toBe(loads)
    expect(second.disabled).toBe(false)
    await seeToast('Mất kết nối tới máy chủ')
  })
})
