import { act, cleanup, render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { toast } from 'sonner'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../test/fakeHost'
import { Toaster } from '../notices/toaster'
import { AccountPage } from './AccountPage'

let host: ContractHost
beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true })
  host = installContractHost({ state: { auth: { loggedIn: true, user: { ...sampleUser, avatar: 'https://cdn.example/a.jpg' } } } })
})
afterEach(() => {
  cleanup()
  toast.dismiss()
  removeFakeHost()
  vi.useRealTimers()
})

const flush = () => act(async () => {})
const toasts = () => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent)
const seeToast = (text: string) => vi.waitFor(() => expect(toasts()).toContain(text))

async function show() {
  render(
    <>
      <AccountPage />
      <Toaster />
    </>,
  )
  await flush()
  return userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
}

describe('AccountPage', () => {
  it('shows a placeholder until the host answers, then who is signed in', async () => {
    let answer: (v: unknown) => void = () => {}
    installContractHost({ overrides: { auth_status: () => new Promise((r) => (answer = r)) } })
    render(<AccountPage />)
    await flush()
    const card = screen.getByRole('region', { name: 'Người dùng' })
    expect(card.querySelectorAll('.skeleton')).toHaveLength(3)
    await act(async () => answer({ loggedIn: true, user: sampleUser }))
    expect(card.textContent).toContain('Mẫu')
    expect(card.textContent).toContain('76561198000000001')
    // No picture: the user icon on a round panel.
    expect(card.querySelector('[data-no-avatar] svg')).not.toBeNull()
    expect(card.querySelector('img')).toBeNull()
  })

  it.each([
    ['fails', () => Promise.reject('Lỗi')],
    ['says nobody is signed in', () => ({ loggedIn: false, user: null })],
  ])('leaves the card empty when the host %s', async (_, answer) => {
    installContractHost({ overrides: { auth_status: answer } })
    render(<AccountPage />)
    await flush()
    const card = screen.getByRole('region', { name: 'Người dùng' })
    expect(card.textContent).toBe('')
    expect(card.querySelector('.skeleton')).toBeNull()
  })

  it('shows the photo in an image and signs out only after the confirmation', async () => {
    const user = await show()
    expect(screen.getByRole('region', { name: 'Người dùng' }).querySelector('img')?.getAttribute('src')).toBe('https://cdn.example/a.jpg')
    await user.click(screen.getByRole('button', { name: 'Đăng xuất' }))
    const dialog = screen.getByRole('dialog', { name: 'Đăng xuất' })
    expect(dialog.textContent).toContain('Overlay và voice sẽ dừng cho đến khi bạn đăng nhập lại.')
    await user.click(screen.getByRole('button', { name: 'Huỷ' }))
    expect(host.calls.some((c) => c.cmd === 'logout')).toBe(false)
    await user.click(screen.getByRole('button', { name: 'Đăng xuất' }))
    const confirm = screen.getAllByRole('button', { name: 'Đăng xuất' }).at(-1)!
    await user.click(confirm)
    expect(host.calls.filter((c) => c.cmd === 'logout')).toHaveLength(1)
    expect(host.state.auth.loggedIn).toBe(false)
  })

  it.each([
    ['the host text', 'Không đăng xuất được', 'Không đăng xuất được'],
    ['a fixed text', { code: 1 }, 'Đăng xuất thất bại'],
  ])('shows a failed sign-out with %s', async (_, error, text) => {
    host = installContractHost({
      state: { auth: { loggedIn: true, user: sampleUser } },
      overrides: {
        logout: () => {
          throw error
        },
      },
    })
    const user = await show()
    await user.click(screen.getByRole('button', { name: 'Đăng xuất' }))
    await user.click(screen.getAllByRole('button', { name: 'Đăng xuất' }).at(-1)!)
    await seeToast(text)
  })

  it('saves the automatic report switch like any settings edit', async () => {
    const user = await show()
    const toggle = screen.getByRole('switch', { name: 'Gửi báo lỗi tự động' })
    expect(toggle.getAttribute('aria-checked')).toBe('true')
    await user.click(toggle)
    expect(toggle.getAttribute('aria-checked')).toBe('false')
    expect(host.calls.some((c) => c.cmd === 'save_settings')).toBe(false)
    await act(() => vi.advanceTimersByTimeAsync(300))
    expect(host.state.settings.crashReports).toBe(false)
  })

  it('sends the trimmed note once, with the context, and clears it', async () => {
    let done: (v: unknown) => void = () => {}
    host = installContractHost({
      state: { auth: { loggedIn: true, user: sampleUser } },
      overrides: {
        send_log: (args: object | undefined) => {
          host.state.logs.push(args as never)
          return new Promise((r) => (done = r))
        },
      },
    })
    const user = await show()
    const note = screen.getByRole('textbox', { name: 'Ghi chú cho admin' }) as HTMLTextAreaElement
    expect(note.placeholder).toBe('Ví dụ: mở F8 thì overlay đứng')
    await user.type(note, '  mở F8 thì đứng  ')
    const send = screen.getByRole('button', { name: 'Gửi log' }) as HTMLButtonElement
    await user.click(send)
    // Busy while the first send runs: a second one cannot start.
    expect(send.disabled).toBe(true)
    expect(send.getAttribute('aria-busy')).toBe('true')
    await user.click(send)
    expect(host.state.logs).toHaveLength(1)
    expect(host.state.logs[0]).toMatchObject({ note: 'mở F8 thì đứng', context: { window: 'main' } })
    await act(async () => done(null))
    await seeToast('Đã gửi báo lỗi cho admin')
    expect(note.value).toBe('')
  })

  it.each([
    ['the host text', 'Không gửi được báo lỗi: máy chủ từ chối', 'Không gửi được báo lỗi: máy chủ từ chối'],
    ['a fixed text', null, 'Gửi báo lỗi thất bại'],
  ])('keeps the note when sending fails, with %s', async (_, error, text) => {
    host = installContractHost({
      state: { auth: { loggedIn: true, user: sampleUser } },
      overrides: {
        send_log: () => {
          throw error ?? new Error('boom')
        },
      },
    })
    const user = await show()
    const note = screen.getByRole('textbox', { name: 'Ghi chú cho admin' }) as HTMLTextAreaElement
    await user.type(note, 'overlay đứng')
    await user.click(screen.getByRole('button', { name: 'Gửi log' }))
    await seeToast(text)
    expect(note.value).toBe('overlay đứng')
  })

  it('sends an empty note too', async () => {
    const user = await show()
    await user.click(screen.getByRole('button', { name: 'Gửi log' }))
    await seeToast('Đã gửi báo lỗi cho admin')
    expect(host.state.logs.map((l) => l.note)).toEqual([''])
  })
})
