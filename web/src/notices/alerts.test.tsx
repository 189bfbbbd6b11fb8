import { act, cleanup, render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Ban } from '../ipc/types'
import { installContractHost, removeFakeHost, type ContractHost } from '../test/fakeHost'
import { BAN_CLOCK_MS, BanNotice, ElevatedNotice, useElevatedNotice } from './alerts'

// Fixed zone and a fixed now: Thursday 12 December 2024, 15:30 local time.
vi.stubEnv('TZ', 'Asia/Ho_Chi_Minh')
const now = new Date(2024, 11, 12, 15, 30, 0).getTime()
const MIN = 60_000

let host: ContractHost
beforeEach(() => {
  host = installContractHost()
})
afterEach(() => {
  cleanup()
  removeFakeHost()
  vi.useRealTimers()
})

describe('BanNotice', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now })
  })

  it.each([
    ['a permanent ban', null, 'Bạn đang bị cấm vĩnh viễn'],
    ['59 s left', now + 59_000, 'Bạn đang bị cấm, còn 1 phút (hết hạn 15:30 12/12)'],
    ['one minute and a second left', now + MIN + 1000, 'Bạn đang bị cấm, còn 2 phút (hết hạn 15:31 12/12)'],
    ['45 minutes left', now + 45 * MIN, 'Bạn đang bị cấm, còn 45 phút (hết hạn 16:15 12/12)'],
    ['exactly an hour left', now + 60 * MIN, 'Bạn đang bị cấm, còn 1 giờ 0 phút (hết hạn 16:30 12/12)'],
    ['23 h 59 min left', now + 1439 * MIN, 'Bạn đang bị cấm, còn 23 giờ 59 phút (hết hạn 15:29 13/12)'],
    ['1 day 2 h 5 min left', now + (1440 + 125) * MIN, 'Bạn đang bị cấm, còn 1 ngày 2 giờ (hết hạn 17:35 13/12)'],
    ['into the next year', now + 30 * 1440 * MIN, 'Bạn đang bị cấm, còn 30 ngày 0 giờ (hết hạn 15:30 11/01)'],
  ])('%s', (_name, expiresAt, text) => {
    render(<BanNotice ban={{ expiresAt, message: '' }} />)
    expect(screen.getByRole('alert').textContent).toBe(text)
  })

  it('shows nothing without a ban or for one that has ended', () => {
    const { container, rerender } = render(<BanNotice ban={null} />)
    expect(container.innerHTML).toBe('')
    rerender(<BanNotice ban={{ expiresAt: now, message: 'x' }} />)
    expect(container.innerHTML).toBe('')
  })

  it('puts the ban message on its own line', () => {
    render(<BanNotice ban={{ expiresAt: null, message: 'Phá server' }} />)
    const lines = [...screen.getByRole('alert').querySelectorAll(':scope > div > div')].map((d) => d.textContent)
    expect(lines).toEqual(['Bạn đang bị cấm vĩnh viễn', 'Phá server'])
  })

  it('goes away within one clock tick after the ban ends, and counts down meanwhile', () => {
    const ban: Ban = { expiresAt: now + 90_000, message: '' }
    render(<BanNotice ban={ban} />)
    expect(screen.getByRole('alert').textContent).toContain('còn 2 phút')
    act(() => vi.advanceTimersByTime(BAN_CLOCK_MS))
    expect(screen.getByRole('alert').textContent).toContain('còn 1 phút')
    act(() => vi.advanceTimersByTime(BAN_CLOCK_MS * 2))
    expect(screen.queryByRole('alert')).toBeNull()
  })
})

function Elevated() {
  return <ElevatedNotice show={useElevatedNotice()} />
}

describe('ElevatedNotice', () => {
  it('shows when the host says so and leaves when the host confirms the dismissal', async () => {
    host.state.elevated = true
    const user = userEvent.setup()
    render(<Elevated />)
    const alert = await screen.findByRole('alert')
    expect(alert.textContent).toContain('The Isle đang chạy bằng quyền quản trị')
    await user.click(screen.getByRole('button', { name: 'Đóng thông báo' }))
    expect(host.calls.map((c) => c.cmd)).toContain('dismiss_elevated_notice')
    expect(screen.queryByRole('alert')).toBeNull()
  })

  it('follows game://elevated, and a late answer does not undo a newer event', async () => {
    let answer!: (due: boolean) => void
    host = installContractHost({ overrides: { elevated_notice: () => new Promise((r) => (answer = r)) } })
    render(<Elevated />)
    await act(async () => host.emit('game://elevated', true))
    expect(screen.getByRole('alert')).toBeTruthy()
    await act(async () => answer(false))
    expect(screen.getByRole('alert')).toBeTruthy()
    await act(async () => host.emit('game://elevated', false))
    expect(screen.queryByRole('alert')).toBeNull()
  })

  it('stays when the dismissal fails', async () => {
    host = installContractHost({
      state: { elevated: true },
      overrides: {
        dismiss_elevated_notice: () => {
          throw 'Tính năng chưa sẵn sàng'
        },
      },
    })
    const user = userEvent.setup()
    render(<Elevated />)
    await user.click(await screen.findByRole('button', { name: 'Đóng thông báo' }))
    expect(screen.getByRole('alert')).toBeTruthy()
  })
})
