import { act, cleanup, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { toast } from 'sonner'
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import type { AuthStatus } from '../ipc/types'
import { installContractHost, removeFakeHost, sampleUser, type ContractHost, type FakeHost } from '../test/fakeHost'
import { PAGE_KEY } from './currentPage'
import { LauncherShell, UPDATE_CHECK_MS } from './LauncherShell'

beforeAll(() => {
  // Toasts capture the pointer when pressed and menus measure themselves; jsdom has neither.
  Element.prototype.setPointerCapture ??= () => {}
  Element.prototype.releasePointerCapture ??= () => {}
  Element.prototype.hasPointerCapture ??= () => false
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver
})

afterEach(() => {
  // The toast store outlives a render: a new toaster would show the old toasts.
  toast.dismiss()
  cleanup()
  removeFakeHost()
  vi.useRealTimers()
  // Each test is a new window, which opens at home.
  sessionStorage.clear()
})

const signedIn = (over: Partial<AuthStatus['user'] & object> = {}): AuthStatus => ({
  loggedIn: true,
  user: { ...sampleUser, ...over },
})

const flush = () => act(async () => {})

async function start(options: Parameters<typeof installContractHost>[0] = {}): Promise<ContractHost> {
  const host = installContractHost(options)
  render(<LauncherShell />)
  await flush()
  return host
}

const toasts = () => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent)
const commandsSent = (host: ContractHost, cmd: string) => host.calls.filter((c) => c.cmd === cmd)

describe('before and while signed out', () => {
  it('shows a skeleton until the host answers, then the sign-in page with its own window buttons', async () => {
    let answer!: (s: AuthStatus) => void
    const host = installContractHost({ overrides: { auth_status: () => new Promise((r) => (answer = r)) } })
    const { container } = render(<LauncherShell />)
    await flush()
    expect(container.querySelector('.skeleton')).not.toBeNull()
    expect(screen.queryByRole('heading')).toBeNull()
    await act(async () => answer({ loggedIn: false, user: null }))
    expect(container.querySelector('.skeleton')).toBeNull()
    expect(screen.getByRole('heading', { name: 'Orvane' })).toBeTruthy()
    expect(screen.getByRole('img', { name: 'Orvane' }).getAttribute('src')).toBe('/brand/logo-round.png')
    for (const name of ['Thu nhỏ', 'Phóng to', 'Đóng xuống khay']) expect(screen.getByRole('button', { name })).toBeTruthy()
    expect(container.querySelector('[data-drag-region]')?.textContent).toBe('Orvane')
    expect(commandsSent(host, 'check_update')).toEqual([])
  })

  it('treats a failed status query as signed out', async () => {
    await start({
      overrides: {
        auth_status: () => {
          throw 'Tính năng chưa sẵn sàng: tài khoản'
        },
      },
    })
    expect(screen.getByRole('button', { name: 'Đăng nhập bằng Steam qua web' })).toBeTruthy()
  })

  it('waits for the browser, then shows the frame with the user once the host signs in', async () => {
    let finish!: () => void
    const host = await start({
      overrides: {
        login: (_args: unknown, h: FakeHost) =>
          new Promise((resolve) => {
            finish = () => {
              h.emit('auth://changed', signedIn())
              resolve(signedIn())
            }
          }),
      },
    })
    const user = userEvent.setup()
    const button = screen.getByRole('button', { name: 'Đăng nhập bằng Steam qua web' }) as HTMLButtonElement
    await user.click(button)
    expect(button.disabled).toBe(true)
    expect(button.getAttribute('aria-busy')).toBe('true')
    expect(screen.getByText('Đang chờ trình duyệt…')).toBeTruthy()
    expect(commandsSent(host, 'login')).toHaveLength(1)
    await act(async () => finish())
    expect(screen.getByText('Mẫu')).toBeTruthy()
    expect(screen.getByText(sampleUser.steamId)).toBeTruthy()
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Trang chủ')
  })

  it.each([
    ['the host text', 'Hết thời gian chờ đăng nhập', 'Hết thời gian chờ đăng nhập'],
    ['a fixed text for anything else', new Error('boom'), 'Đăng nhập không thành công'],
  ])('shows a failed sign-in with %s and lets the player try again', async (_name, error, text) => {
    await start({
      overrides: {
        login: () => {
          throw error
        },
      },
    })
    const user = userEvent.setup()
    const button = screen.getByRole('button', { name: 'Đăng nhập bằng Steam qua web' }) as HTMLButtonElement
    await user.click(button)
    expect(screen.getByRole('alert').textContent).toBe(text)
    expect(screen.queryByText('Đang chờ trình duyệt…')).toBeNull()
    expect(button.disabled).toBe(false)
  })
})

describe('window buttons', () => {
  it('close asks the host to close the window, which hides it', async () => {
    const host = await start()
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: 'Đóng xuống khay' }))
    expect(commandsSent(host, 'shell:close')).toHaveLength(1)
    expect(host.state.visible).toBe(false)
    // The page stays: nothing was unmounted.
    expect(screen.getByRole('button', { name: 'Đăng nhập bằng Steam qua web' })).toBeTruthy()
  })

  it('minimises, and shows restore while maximised, asking again after every resize', async () => {
    const host = await start({ state: { auth: signedIn() } })
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: 'Thu nhỏ' }))
    expect(commandsSent(host, 'shell:minimize')).toHaveLength(1)
    await user.click(screen.getByRole('button', { name: 'Phóng to' }))
    expect(host.state.maximized).toBe(true)
    // The label follows the window, not the click.
    expect(screen.queryByRole('button', { name: 'Thu về' })).toBeNull()
    await act(async () => host.emit('shell://resized', { width: 1920, height: 1080 }))
    await user.click(screen.getByRole('button', { name: 'Thu về' }))
    await act(async () => host.emit('shell://resized', { width: 1100, height: 720 }))
    expect(screen.getByRole('button', { name: 'Phóng to' })).toBeTruthy()
  })
})

describe('signed in', () => {
  it('shows the current page under its label and keeps it across signing out and in', async () => {
    const host = await start({ state: { auth: signedIn() } })
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: 'Nhiệm vụ' }))
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Nhiệm vụ')
    expect(screen.getByRole('button', { name: 'Nhiệm vụ' }).getAttribute('data-active')).toBe('true')
    await act(async () => host.emit('auth://changed', { loggedIn: false, user: null }))
    expect(screen.getByRole('button', { name: 'Đăng nhập bằng Steam qua web' })).toBeTruthy()
    await act(async () => host.emit('auth://changed', signedIn()))
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Nhiệm vụ')
  })

  it('opens on the page it showed when its page loads again in the same window, at home for a page it does not know', async () => {
    const heading = () => screen.getByRole('heading', { level: 1 }).textContent
    // The window's page loading again (a new web process for the same view): a new mount over
    // the same session storage.
    const loadAgain = async () => {
      cleanup()
      removeFakeHost()
      await start({ state: { auth: signedIn() } })
    }
    await start({ state: { auth: signedIn() } })
    expect(heading()).toBe('Trang chủ')
    await userEvent.setup().click(screen.getByRole('button', { name: 'Clan' }))
    expect(heading()).toBe('Clan')
    await loadAgain()
    expect(heading()).toBe('Clan')
    expect(screen.getByRole('button', { name: 'Clan' }).getAttribute('data-active')).toBe('true')
    sessionStorage.setItem(PAGE_KEY, 'weather')
    await loadAgain()
    expect(heading()).toBe('Trang chủ')
  })

  it('opens every page at its top, however far the page before was scrolled', async () => {
    await start({ state: { auth: signedIn() } })
    const user = userEvent.setup()
    const area = () => document.querySelector('[data-page-scroll]') as HTMLElement
    area().scrollTop = 640
    await user.click(screen.getByRole('button', { name: 'Nhiệm vụ' }))
    expect(area().scrollTop).toBe(0)
    area().scrollTop = 300
    await user.click(screen.getByRole('button', { name: 'Clan' }))
    expect(area().scrollTop).toBe(0)
  })

  it('shows the live status and the ban', async () => {
    const host = await start({ state: { auth: signedIn({ ban: { expiresAt: null, message: '' } }), liveStatus: 'open' } })
    expect(screen.getByRole('status').textContent).toBe('Trực tiếp')
    expect(screen.getByRole('alert').textContent).toBe('Bạn đang bị cấm vĩnh viễn')
    await act(async () => host.emit('live://status', 'reconnecting'))
    expect(screen.getByRole('status').textContent).toBe('Đang kết nối lại')
  })

  it('signs out after the confirmation', async () => {
    const host = await start({ state: { auth: signedIn() } })
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: /Mẫu/ }))
    await user.click(await screen.findByRole('menuitem', { name: 'Đăng xuất' }))
    const dialog = screen.getByRole('dialog', { name: 'Đăng xuất' })
    expect(within(dialog).getByText('Overlay và voice sẽ dừng cho đến khi bạn đăng nhập lại.')).toBeTruthy()
    await user.click(within(dialog).getByRole('button', { name: 'Đăng xuất' }))
    await flush()
    expect(commandsSent(host, 'logout')).toHaveLength(1)
    expect(screen.getByRole('button', { name: 'Đăng nhập bằng Steam qua web' })).toBeTruthy()
  })

  it('shows a fixed text when signing out fails without a text', async () => {
    await start({
      state: { auth: signedIn() },
      overrides: {
        logout: () => {
          throw { code: 1 }
        },
      },
    })
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: /Mẫu/ }))
    await user.click(await screen.findByRole('menuitem', { name: 'Đăng xuất' }))
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Đăng xuất' }))
    await flush()
    expect(toasts()).toEqual(['Đăng xuất thất bại'])
    expect(screen.getByText('Mẫu')).toBeTruthy()
  })

  it.each([
    ['opens the web site', 'https://orvane.example', []],
    ['shows the host error for a bad address', 'javascript:alert(1)', ['Liên kết không hợp lệ']],
  ])('%s', async (_name, webBase, expected) => {
    const host = await start({ state: { auth: signedIn(), webBase } })
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: 'Trang web Orvane' }))
    await flush()
    expect(toasts()).toEqual(expected)
    expect(host.state.opened).toEqual(expected.length ? [] : [webBase])
  })

  it('opens the report dialog from the sidebar', async () => {
    await start({ state: { auth: signedIn() } })
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: 'Báo lỗi' }))
    expect(screen.getByRole('dialog', { name: 'Báo lỗi cho admin' })).toBeTruthy()
  })
})

describe('updates', () => {
  it('checks at once, every two minutes and on focus while signed in, and never while signed out', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true })
    const host = await start({ state: { auth: signedIn() } })
    const checks = () => commandsSent(host, 'check_update').length
    expect(checks()).toBe(1)
    await act(async () => vi.advanceTimersByTime(UPDATE_CHECK_MS))
    expect(checks()).toBe(2)
    await act(async () => window.dispatchEvent(new Event('focus')))
    expect(checks()).toBe(3)
    await act(async () => host.emit('auth://changed', { loggedIn: false, user: null }))
    await act(async () => vi.advanceTimersByTime(UPDATE_CHECK_MS * 3))
    await act(async () => window.dispatchEvent(new Event('focus')))
    expect(checks()).toBe(3)
  })

  it('shows the update entry from the last answer only', async () => {
    const host = await start({ state: { auth: signedIn(), update: { available: true, version: '0.1.64', notes: null } } })
    expect(screen.getByRole('button', { name: 'Cập nhật lên v0.1.64' })).toBeTruthy()
    host.state.update = { available: false, version: null, notes: null }
    await act(async () => window.dispatchEvent(new Event('focus')))
    expect(screen.queryByRole('button', { name: /Cập nhật lên/ })).toBeNull()
  })

  it('keeps the last answer when a check fails', async () => {
    let fail = false
    await start({
      state: { auth: signedIn() },
      overrides: {
        check_update: () => {
          if (fail) throw 'Tính năng chưa sẵn sàng: dịch vụ web'
          return { available: true, version: '0.2.0', notes: null }
        },
      },
    })
    fail = true
    await act(async () => window.dispatchEvent(new Event('focus')))
    expect(screen.getByRole('button', { name: 'Cập nhật lên v0.2.0' })).toBeTruthy()
    expect(toasts()).toEqual([])
  })

  it('installs after the confirmation, with a loading toast', async () => {
    const host = await start({ state: { auth: signedIn(), update: { available: true, version: '0.1.64', notes: null } } })
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: 'Cập nhật lên v0.1.64' }))
    const dialog = screen.getByRole('dialog', { name: 'Cập nhật lên v0.1.64' })
    expect(within(dialog).getByText('Ứng dụng sẽ tải bản mới và khởi động lại.')).toBeTruthy()
    await user.click(within(dialog).getByRole('button', { name: 'Cập nhật' }))
    await flush()
    expect(commandsSent(host, 'install_update')).toHaveLength(1)
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(toasts()).toEqual(['Đang tải bản cập nhật…'])
  })

  it.each([
    ['the host text', 'Cập nhật thất bại: chữ ký không khớp', 'Cập nhật thất bại: chữ ký không khớp'],
    ['a fixed text for anything else', null, 'Cập nhật thất bại'],
  ])('replaces the loading toast with %s when the install fails', async (_name, error, text) => {
    await start({
      state: { auth: signedIn(), update: { available: true, version: '0.1.64', notes: null } },
      overrides: {
        install_update: () => {
          throw error
        },
      },
    })
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: 'Cập nhật lên v0.1.64' }))
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Cập nhật' }))
    await flush()
    await vi.waitFor(() => expect(toasts()).toEqual([text]))
  })
})

describe('notifications in the shell', () => {
  const notify = (over: Record<string, unknown>) => ({ type: 'notify', id: 7, t: Date.now(), kind: 'admin', title: 'Bảo trì tối nay', ...over })

  it('puts an important notification in a dialog at once, without a toast; closing it reads it', async () => {
    const host = await start({ state: { auth: signedIn() } })
    const user = userEvent.setup()
    await act(async () => host.live(notify({ important: true, body: 'Server nghỉ 30 phút.' })))
    const dialog = screen.getByRole('dialog', { name: 'Bảo trì tối nay' })
    expect(within(dialog).getByText('Server nghỉ 30 phút.')).toBeTruthy()
    expect(within(dialog).getByText('Quan trọng')).toBeTruthy()
    expect(toasts()).toEqual([])
    expect(screen.getByRole('button', { name: 'Thông báo, 1 chưa đọc', hidden: true })).toBeTruthy()
    await user.keyboard('{Escape}')
    await flush()
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(host.state.sent).toContainEqual({ method: 'POST', path: '/api/me/notifications/read', body: { ids: [7] } })
    expect(screen.getByRole('button', { name: 'Thông báo' })).toBeTruthy()
  })

  it('raises a toast for any other notification, whose action opens the centre', async () => {
    const host = await start({ state: { auth: signedIn() } })
    const user = userEvent.setup()
    await act(async () => host.live(notify({ kind: 'update', title: 'Bản 0.1.64' })))
    await act(async () => host.live({ type: 'notify', id: 'x', kind: 'admin', title: 'không hợp lệ' }))
    expect(toasts()).toHaveLength(1)
    const shown = document.querySelector('[data-sonner-toast]') as HTMLElement
    expect(within(shown).getByText('Bản 0.1.64')).toBeTruthy()
    expect(within(shown).getByText('Cập nhật')).toBeTruthy()
    expect(shown.querySelector('[data-icon-name="download"]')).not.toBeNull()
    await user.click(within(shown).getByRole('button', { name: 'Xem' }))
    expect(screen.getByRole('dialog', { name: 'Thông báo' })).toBeTruthy()
  })

  it('raises a toast for each notification of a burst, the list keeps its last 50', async () => {
    const host = await start({ state: { auth: signedIn() } })
    await act(async () => {
      for (let i = 1; i <= 60; i++) host.live(notify({ id: i, t: i, title: `Tin ${i}` }))
    })
    await vi.waitFor(() => expect(toasts()).toHaveLength(60))
    expect(toasts().filter((text) => text?.includes('Tin 60'))).toHaveLength(1)
    // Looked up by its label: a role query walks the whole page, which is slow in jsdom.
    expect(document.querySelector('[aria-label="Thông báo, 50 chưa đọc"]')).not.toBeNull()
  })

  it('brings the first unread important entry of the list to the front, once per page load', async () => {
    const items = [
      { id: 1, t: 3, kind: 'admin', title: 'Đã đọc', important: true, read: true },
      { id: 2, t: 2, kind: 'update', title: 'Lịch bảo trì', important: true, read: false },
      { id: 3, t: 1, kind: 'admin', title: 'Cũ hơn', important: true, read: false },
    ]
    const host = await start({
      state: { auth: signedIn(), routes: { 'GET /api/me/notifications': { status: 200, body: { items } } } },
    })
    const user = userEvent.setup()
    expect(screen.getByRole('dialog', { name: 'Lịch bảo trì' })).toBeTruthy()
    await user.click(screen.getByRole('button', { name: 'Đã đọc' }))
    await flush()
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(host.state.sent.filter((s) => s.method === 'POST')).toEqual([
      { method: 'POST', path: '/api/me/notifications/read', body: { ids: [2] } },
    ])
    await act(async () => host.emit('auth://changed', { loggedIn: false, user: null }))
    await act(async () => host.emit('auth://changed', signedIn()))
    expect(screen.getByText('Mẫu')).toBeTruthy()
    expect(screen.queryByRole('dialog')).toBeNull()
  })
})
