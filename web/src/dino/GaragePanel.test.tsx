import { act, cleanup, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { toast } from 'sonner'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { ProxyReply } from '../ipc/types'
import { installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../test/fakeHost'
import { Toaster } from '../notices/toaster'
import { resetDinoAssets } from './assets'
import { forgetGarage, type Garage, type GarageSlot } from './garage'
import { GaragePanel, type GaragePanelProps } from './GaragePanel'

const now = new Date(2026, 11, 14, 12, 0, 0).getTime()
const slot = (id: string, over: Partial<GarageSlot> = {}): GarageSlot => ({
  id,
  species: 'Triceratops',
  name: '',
  status: 'stored',
  sex: 'F',
  growth: 0.8,
  storedAt: now - 5 * 60000,
  ...over,
})
const playing = { online: true, dino: { class: 'Tenontosaurus', sex: 'F' } }

let host: ContractHost
beforeEach(() => {
  vi.useFakeTimers({ now, shouldAdvanceTime: true })
  forgetGarage()
  resetDinoAssets()
  host = installContractHost({ state: { auth: { loggedIn: true, user: sampleUser } } })
})
afterEach(() => {
  cleanup()
  toast.dismiss()
  removeFakeHost()
  vi.useRealTimers()
})

const flush = () => act(async () => {})
const user = () => userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
const toasts = () => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent)
const seeToast = (text: string) => vi.waitFor(() => expect(toasts()).toContain(text))
const sent = (method: string) => host.state.sent.filter((s) => s.method === method)
const gets = () => sent('GET').length

async function show(garage: Garage | ProxyReply | (() => ProxyReply), props: Partial<GaragePanelProps> = {}) {
  host.state.routes['GET /api/garage'] =
    typeof garage === 'function' ? garage : 'status' in garage ? garage : () => ({ status: 200, body: { now: Date.now(), ...garage } })
  const view = render(
    <>
      <GaragePanel active {...props} />
      <Toaster />
    </>,
  )
  await flush()
  return view
}

describe('GaragePanel', () => {
  it('counts a store down from its wait, fills the bar, then waits for the server without cancel', async () => {
    await show({
      slots: [],
      limit: 3,
      current: playing,
      command: { id: 'c1', type: 'garage.store', status: 'pending', phase: 'waiting', createdAt: now, executeAt: now + 30_000 },
    })
    const card = screen.getByRole('region', { name: 'Lệnh garage' })
    expect(card.textContent).toContain('Chuẩn bị cất Tenontosaurus')
    expect(within(card).getByRole('timer').textContent).toBe('00:30')
    expect(within(card).getByRole('button', { name: 'Huỷ lệnh' })).toBeTruthy()
    expect(card.textContent).toContain('Hết giờ lệnh sẽ gửi tới máy chủ và không huỷ được.')
    // Pending: the store button waits and the garage is asked every two seconds.
    expect((screen.getByRole('button', { name: /Cất Tenontosaurus/ }) as HTMLButtonElement).disabled).toBe(true)
    const polls = gets()
    await act(() => vi.advanceTimersByTimeAsync(10_000))
    expect(gets() - polls).toBeGreaterThanOrEqual(4)
    expect(within(card).getByRole('timer').textContent).toBe('00:20')
    const bar = card.querySelector('.bg-amber') as HTMLElement
    expect(parseFloat(bar.style.width)).toBeCloseTo(100 / 3, 0)
    await act(() => vi.advanceTimersByTimeAsync(20_500))
    expect(within(card).getByRole('timer').textContent).toBe('00:00')
    expect(card.textContent).toContain('Đang gửi lệnh…')
    expect(within(card).queryByRole('button', { name: 'Huỷ lệnh' })).toBeNull()
  })

  it('shows a running command with a pulsing bar and names the moving slot', async () => {
    await show({
      slots: [slot('s1', { species: 'Stegosaurus', status: 'retrieving' })],
      limit: 3,
      command: { id: 'c1', type: 'garage.retrieve', status: 'sent', phase: 'running', slotId: 's1', createdAt: now, executeAt: now },
    })
    const card = screen.getByRole('region', { name: 'Lệnh garage' })
    expect(card.textContent).toContain('Đang lấy Stegosaurus')
    expect(card.textContent).toContain('Máy chủ đang xử lý, vui lòng đợi…')
    expect(card.querySelector('[data-slot="pulse"]')).toBeTruthy()
  })

  it('reads a cooldown on the server clock, five minutes ahead of the local one', async () => {
    const server = now + 5 * 60000
    await show({ now: server, slots: [slot('s1')], limit: 3, current: playing, cooldown: { storeUntil: server + 3_700_000, retrieveUntil: server + 10_000 } })
    const store = screen.getByRole('button', { name: /Cất được sau/ }) as HTMLButtonElement
    expect(store.textContent).toBe('Cất được sau 1:01:40')
    expect(store.disabled).toBe(true)
    expect(screen.getByRole('button', { name: 'Sau 1:01:40' })).toBeTruthy()
  })

  it('counts only slots that did not fail and refuses to store into a full garage', async () => {
    await show({ slots: [slot('a'), slot('b'), slot('c'), slot('d', { status: 'failed', error: 'Mất kết nối máy chủ game' })], limit: 3, current: playing })
    expect(screen.getByText('3/3')).toBeTruthy()
    const store = screen.getByRole('button', { name: 'Cất Tenontosaurus' }) as HTMLButtonElement
    expect(store.disabled).toBe(true)
    expect(store.title).toBe('Kho đã đầy, hãy lấy hoặc xoá bớt')
    expect(screen.getByText('Kho đã đầy, hãy lấy hoặc xoá bớt để cất thêm.')).toBeTruthy()
    await user().click(screen.getAllByRole('button', { name: /^Chi tiết/ })[3])
    expect(screen.getByText('Mất kết nối máy chủ game')).toBeTruthy()
  })

  it('asks before swapping the dino in play and sends the swap; retrieves at once without one', async () => {
    host.state.routes['POST /api/garage/retrieve/s1'] = { status: 202, body: { ok: true } }
    const view = await show({ slots: [slot('s1')], limit: 3, current: playing })
    await user().click(screen.getByRole('button', { name: 'Lấy ra' }))
    expect(sent('POST')).toEqual([])
    const confirm = screen.getByRole('group', { name: 'Thay Tenontosaurus bằng con này?' })
    await user().click(within(confirm).getByRole('button', { name: 'Đổi' }))
    await flush()
    expect(sent('POST')).toEqual([{ method: 'POST', path: '/api/garage/retrieve/s1', body: { swap: true } }])
    view.unmount()
    host.state.sent = []
    await show({ slots: [slot('s1')], limit: 3, current: null })
    await user().click(screen.getByRole('button', { name: 'Lấy ra' }))
    await flush()
    expect(sent('POST')).toEqual([{ method: 'POST', path: '/api/garage/retrieve/s1', body: { swap: false } }])
  })

  it('stores the dino in play, deletes after confirming, and cancels a waiting command', async () => {
    let garage: Garage = { now, slots: [slot('s1')], limit: 3, current: playing }
    host.state.routes['POST /api/garage/store'] = () => {
      garage = { ...garage, command: { id: 'c9', type: 'garage.store', status: 'pending', phase: 'waiting', createdAt: now, executeAt: now + 30_000 } }
      return { status: 202, body: { ok: true } }
    }
    host.state.routes['POST /api/garage/cancel'] = () => {
      garage = { ...garage, command: { ...garage.command!, status: 'failed', phase: 'cancelled' } }
      return { status: 200, body: { ok: true } }
    }
    host.state.routes['DELETE /api/garage/s1'] = () => {
      garage = { ...garage, slots: [] }
      return { status: 200, body: { ok: true } }
    }
    await show(() => ({ status: 200, body: garage }))
    await user().click(screen.getByRole('button', { name: 'Cất Tenontosaurus' }))
    await flush()
    expect(screen.getByRole('region', { name: 'Lệnh garage' }).textContent).toContain('Chuẩn bị cất Tenontosaurus')

    await user().click(screen.getByRole('button', { name: 'Huỷ lệnh' }))
    await flush()
    expect(screen.getByText('Đã huỷ lệnh.').getAttribute('role')).toBe('status')
    expect(screen.queryByRole('region', { name: 'Lệnh garage' })).toBeNull()
    // The cancelled command is not announced as a failure.
    await act(() => vi.advanceTimersByTimeAsync(2500))
    expect(screen.queryByRole('alert')).toBeNull()

    await user().click(screen.getByRole('button', { name: /^Chi tiết/ }))
    await user().click(screen.getByRole('button', { name: 'Xoá khỏi garage' }))
    const confirm = screen.getByRole('group', { name: 'Xoá vĩnh viễn khỏi garage?' })
    await user().click(within(confirm).getByRole('button', { name: 'Xoá' }))
    await flush()
    expect(sent('DELETE')).toEqual([{ method: 'DELETE', path: '/api/garage/s1', body: null }])
    expect(screen.getByText('Garage trống')).toBeTruthy()
    expect(screen.getByText('Bấm "Cất" để cất khủng long đang chơi.')).toBeTruthy()
  })

  it('announces a finished command only when it saw it pending, and clears the notice after six seconds', async () => {
    const command = { id: 'c1', type: 'garage.store', status: 'pending', phase: 'waiting', createdAt: now, executeAt: now + 1000 }
    let reply: Garage = { now, slots: [], limit: 3, command }
    await show(() => ({ status: 200, body: reply }))
    reply = { now, slots: [slot('s1')], limit: 3, command: { ...command, status: 'done', phase: 'done' } }
    await act(() => vi.advanceTimersByTimeAsync(2100))
    expect(screen.getByText('Đã cất khủng long vào garage.').getAttribute('role')).toBe('status')
    await act(() => vi.advanceTimersByTimeAsync(6100))
    expect(screen.queryByText('Đã cất khủng long vào garage.')).toBeNull()
  })

  it.each([
    ['an error text of the service', { status: 409, body: { ok: false, error: 'Đang có lệnh khác' } }, 'Đang có lệnh khác'],
    ['a refused sign-in', { status: 401, body: null }, 'Web chưa nhận đăng nhập của app.'],
    ['a success status that says not ok', { status: 200, body: { ok: false } }, 'Không thực hiện được thao tác.'],
  ])('shows a failed action with %s and loads the garage again', async (_, reply, text) => {
    host.state.routes['POST /api/garage/store'] = reply
    await show({ slots: [], limit: 3, current: playing })
    const before = gets()
    await user().click(screen.getByRole('button', { name: 'Cất Tenontosaurus' }))
    await flush()
    expect(screen.getByRole('alert').textContent).toBe(text)
    expect(gets()).toBe(before + 1)
  })

  it('puts a service id into the path as one encoded segment and shows the host refusal', async () => {
    await show({ slots: [slot('a/../../x')], limit: 3 })
    await user().click(screen.getByRole('button', { name: 'Lấy ra' }))
    await flush()
    const call = host.calls.filter((c) => c.cmd === 'garage').at(-1)
    expect(call?.args).toEqual({ method: 'POST', path: '/api/garage/retrieve/a%2F..%2F..%2Fx', body: { swap: false } })
    expect(screen.getByRole('alert').textContent).toBe('Đường dẫn không hợp lệ')
  })

  it('renames with the trimmed text, keeps the form open on a refusal, and closes with Escape', async () => {
    let name = ''
    host.state.routes['PATCH /api/garage/s1'] = (body) => {
      const wanted = (body as { name: string }).name
      if (wanted === 'Dài') return { status: 400, body: { error: 'Tên đã có' } }
      name = wanted
      return { status: 200, body: { ok: true } }
    }
    await show(() => ({ status: 200, body: { now, slots: [slot('s1', { name })], limit: 3 } }), { wide: true })
    const u = user()
    await u.click(screen.getByRole('button', { name: 'Đổi tên khủng long' }))
    const field = screen.getByRole('textbox', { name: 'Tên khủng long' }) as HTMLInputElement
    expect(field.placeholder).toBe('Triceratops')
    expect(field.maxLength).toBe(24)
    await u.type(field, '  Dài {Enter}')
    await flush()
    expect(screen.getByRole('alert').textContent).toBe('Tên đã có')
    expect(screen.getByRole('textbox', { name: 'Tên khủng long' })).toBeTruthy()
    await u.clear(field)
    await u.type(field, ' Sừng Ba ')
    await u.click(screen.getByRole('button', { name: 'Lưu' }))
    await flush()
    expect(sent('PATCH').map((s) => s.body)).toEqual([{ name: 'Dài' }, { name: 'Sừng Ba' }])
    expect(screen.queryByRole('textbox', { name: 'Tên khủng long' })).toBeNull()
    expect(screen.getByRole('heading', { name: 'Sừng Ba' })).toBeTruthy()
    await u.click(screen.getByRole('button', { name: 'Đổi tên khủng long' }))
    await u.keyboard('{Escape}')
    expect(screen.queryByRole('textbox', { name: 'Tên khủng long' })).toBeNull()
  })

  it('shows the selected slot in the wide layout with its facts and mutations', async () => {
    await show(
      {
        slots: [
          slot('s1'),
          slot('s2', {
            species: 'Stegosaurus',
            name: 'Gai',
            sex: 'M',
            growth: 0.42,
            prime: true,
            storedAt: now - 3 * 3600_000,
            slots: { active: ['hemomania', 'reinforcedTendons'], parent: null },
          }),
        ],
        limit: 3,
      },
      { wide: true },
    )
    await user().click(screen.getByRole('button', { name: /Gai/ }))
    expect(screen.getByRole('heading', { name: 'Gai' })).toBeTruthy()
    expect(screen.getByText('Cất 3 giờ trước')).toBeTruthy()
    const facts = [...document.querySelectorAll('dl > div')].map((f) => f.textContent)
    expect(facts).toEqual(['Giới tínhĐực', 'Tăng trưởng42%', 'CấpPrime', 'Màu daChưa có'])
    const active = screen.getByRole('rowheader', { name: 'Đang dùng' }).parentElement!
    expect([...active.querySelectorAll('td')].map((c) => [c.textContent, c.title])).toEqual([
      ['Hemomania', 'hemomania'],
      ['Reinforced Tendons', 'reinforcedTendons'],
      ['—', ''],
      ['—', ''],
    ])
  })

  it('keeps the last garage under a load error and paints it at once when opened again', async () => {
    let reply: ProxyReply = { status: 200, body: { now, slots: [slot('s1', { name: 'Nhớ' })], limit: 3 } }
    const view = await show(() => reply)
    reply = { status: 401, body: null }
    await act(() => vi.advanceTimersByTimeAsync(15_100))
    expect(screen.getByRole('alert').textContent).toBe('Web chưa nhận đăng nhập của app. Cập nhật web hoặc đăng nhập lại launcher.')
    expect(screen.getByText('Nhớ')).toBeTruthy()
    view.unmount()
    host.state.routes['GET /api/garage'] = () => new Promise(() => {})
    render(<GaragePanel active={false} mini />)
    expect(screen.getByText('Nhớ')).toBeTruthy()
  })

  it('retries a failing load, then shows the retry view before any garage came', async () => {
    await show({ status: 503, body: null })
    await act(() => vi.advanceTimersByTimeAsync(13_000))
    expect(gets()).toBe(4)
    expect(screen.getByRole('alert').textContent).toContain('Không tải được dữ liệu.')
    host.state.routes['GET /api/garage'] = { status: 200, body: { now, slots: [], limit: 2 } }
    await user().click(screen.getByRole('button', { name: 'Thử lại' }))
    await flush()
    expect(screen.getByText('Vào game để cất khủng long đang chơi vào kho.')).toBeTruthy()
  })

  it('shows the mini list with the cooldown and the waiting command', async () => {
    await show(
      {
        slots: [slot('s1', { name: 'Ba Sừng' }), slot('s2', { species: 'Stegosaurus', status: 'storing' })],
        limit: 4,
        cooldown: { retrieveUntil: now + 65_000 },
      },
      { mini: true },
    )
    expect(screen.getByText('2/4')).toBeTruthy()
    expect(screen.getByText('Cất / lấy được sau 01:05')).toBeTruthy()
    expect(screen.getByText('Ba Sừng').nextSibling?.textContent).toBe('Cái · 80%')
    expect(screen.getByText('Stegosaurus').nextSibling?.textContent).toBe('Đang cất…')
  })

  describe('player actions', () => {
    it.each([
      ['unstuck', { status: 200, body: { ok: true } }, 'Đã thoát kẹt'],
      ['unstuck', { status: 429, body: null }, 'Thao tác quá nhanh, thử lại sau.'],
      ['unstuck', { status: 429, body: { error: 'Đợi 30 giây' } }, 'Đợi 30 giây'],
      ['unstuck', { status: 401, body: { error: 'bỏ qua' } }, 'Web chưa nhận đăng nhập của app.'],
      ['unstuck', { status: 200, body: { ok: false } }, 'Không thực hiện được.'],
      ['slay', { status: 202, body: null }, 'Máy chủ đang xử lý…'],
      ['slay', { status: 202, body: { error: 'Đang chờ máy chủ game' } }, 'Đang chờ máy chủ game'],
      ['slay', { status: 200, body: { ok: true } }, 'Đã slay khủng long'],
      ['slay', { status: 500, body: { error: 'Máy chủ game tắt' } }, 'Máy chủ game tắt'],
    ])('%s answered %j shows %s', async (action, reply, text) => {
      host.state.routes[`POST /api/player/${action}`] = reply
      await show({ slots: [], limit: 3, current: playing })
      const u = user()
      if (action === 'slay') {
        await u.click(screen.getByRole('button', { name: 'Slay' }))
        const dialog = screen.getByRole('dialog', { name: 'Slay khủng long đang chơi?' })
        expect(dialog.textContent).toContain('Khủng long hiện tại sẽ chết ngay, không lấy lại được.')
        expect(sent('POST')).toEqual([])
        await u.click(within(dialog).getByRole('button', { name: 'Slay' }))
      } else {
        await u.click(screen.getByRole('button', { name: 'Thoát kẹt' }))
      }
      await seeToast(text)
      expect(sent('POST')).toEqual([{ method: 'POST', path: `/api/player/${action}`, body: null }])
    })

    it('disables both buttons while one is in flight and shows an outright failure', async () => {
      let fail: (why: unknown) => void = () => {}
      await show({ slots: [], limit: 3, current: playing })
      installOverride((args) => (args.path === '/api/player/unstuck' ? new Promise((_, reject) => (fail = reject)) : undefined))
      await user().click(screen.getByRole('button', { name: 'Thoát kẹt' }))
      await seeToast('Đang thoát kẹt…')
      expect((screen.getByRole('button', { name: 'Thoát kẹt' }) as HTMLButtonElement).disabled).toBe(true)
      expect((screen.getByRole('button', { name: 'Slay' }) as HTMLButtonElement).disabled).toBe(true)
      await act(async () => fail(new Error('socket')))
      await seeToast('Lỗi kết nối, hãy thử lại.')
      expect((screen.getByRole('button', { name: 'Slay' }) as HTMLButtonElement).disabled).toBe(false)
    })
  })
})

/** Answers some proxied requests itself; the others reach the contract host as before. */
function installOverride(answer: (args: { method: string; path: string }) => Promise<unknown> | undefined) {
  const invoke = host.invoke.bind(host)
  host.invoke = (cmd, args) => {
    if (cmd === 'garage') {
      const own = answer(args as { method: string; path: string })
      if (own) return own
    }
    return invoke(cmd, args)
  }
}
