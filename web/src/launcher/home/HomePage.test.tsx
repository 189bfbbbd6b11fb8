import { act, cleanup, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { toast } from 'sonner'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../../test/fakeHost'

// The data arrays the kill chart is handed: each new one animates it again.
const chartData = vi.hoisted(() => [] as unknown[])
vi.mock('recharts', async (original) => {
  const real = await original<typeof import('recharts')>()
  const AreaChart = (props: Parameters<typeof real.AreaChart>[0]) => {
    if (chartData.at(-1) !== props.data) chartData.push(props.data)
    return <real.AreaChart {...props} />
  }
  return { ...real, AreaChart }
})

vi.stubEnv('TZ', 'Asia/Ho_Chi_Minh')
const now = new Date(2024, 11, 12, 15, 40, 0).getTime()
const MIN = 60000
const H = 60 * MIN
const HOME_POLL = 60000

// The live stores live for the page's lifetime, so every case loads the page afresh.
async function load() {
  vi.resetModules()
  const { HomePage } = await import('./HomePage')
  const { Toaster } = await import('../../notices/toaster')
  // The chart loads apart from the page; loaded here first, the page's own import of it settles
  // within the fake clock's steps instead of on the module loader's real time.
  await import('./KillChart')
  return { HomePage, Toaster }
}

const kill = (id: string, ago: number, over: Record<string, unknown> = {}) => ({
  type: 'kill',
  id,
  t: now - ago,
  cause: 'player',
  killer: { kind: 'player', name: 'Lan Anh', class: 'Carnotaurus' },
  victim: { kind: 'player', name: 'Quốc Bảo', class: 'Tenontosaurus' },
  ...over,
})

let host: ContractHost
beforeEach(() => {
  vi.useFakeTimers({ now, shouldAdvanceTime: true })
  host = installContractHost({ state: { auth: { loggedIn: true, user: sampleUser } } })
  host.state.routes['GET /api/friends'] = { status: 200, body: { friends: [], incoming: [], outgoing: [] } }
})
afterEach(() => {
  cleanup()
  // The toast store outlives a render.
  toast.dismiss()
  removeFakeHost()
  vi.useRealTimers()
})

const flush = () => act(async () => {})
const card = (label: string) => screen.getByRole('group', { name: label })

async function show() {
  const { HomePage, Toaster } = await load()
  render(
    <>
      <HomePage />
      <Toaster />
    </>,
  )
  await flush()
  return userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
}

describe('HomePage', { timeout: 40_000 }, () => {
  it('keeps the first two cards as placeholders while the kills load, even with the server known', async () => {
    let answer: (v: unknown) => void = () => {}
    host = installContractHost({
      state: { auth: { loggedIn: true, user: sampleUser } },
      overrides: { recent_kills: () => new Promise((r) => (answer = r)) },
    })
    await show()
    expect(host.calls.find((c) => c.cmd === 'recent_kills')?.args).toEqual({ n: 500 })
    for (const label of ['Người chơi online', 'Kill 24 giờ qua']) expect(card(label).querySelector('.skeleton')).not.toBeNull()
    expect(document.querySelector('[data-kill-chart]')).toBeNull()
    await act(async () => answer([]))
    expect(card('Người chơi online').textContent).toContain('12 / 100')
    expect(card('Người chơi online').textContent).toContain('Trực tuyến')
    expect(card('Người chơi online').textContent).toContain('Bản đồ Gateway')
    expect(card('Kill 24 giờ qua').textContent).toContain('Chưa đủ dữ liệu để so sánh')
    expect(screen.getByText('Chưa có kill nào trong 24 giờ qua.')).toBeTruthy()
  })

  it('compares the last 12 hours with the 12 before, counting a live kill with a loaded id once', async () => {
    host.state.kills = [
      ...Array.from({ length: 30 }, (_, i) => kill(`n${i}`, (i + 1) * 20 * MIN)),
      ...Array.from({ length: 20 }, (_, i) => kill(`o${i}`, 13 * H + i * 20 * MIN)),
      kill('old', 24 * H),
    ]
    await show()
    await act(async () => host.live(kill('n0', 20 * MIN)))
    const kills = card('Kill 24 giờ qua')
    expect(kills.textContent).toMatch(/^Kill 24 giờ qua50\+50%30 kill trong 12 giờ gần nhấtSo với 12 giờ trước đó$/)
    await act(async () => host.live(kill('fresh', 0)))
    expect(kills.textContent).toContain('51')
    expect(kills.textContent).toContain('+55%')
  })

  it('hands the chart new data for a new kill or a new hour, not for each tick of the clock', async () => {
    host.state.kills = [kill('a', 20 * MIN), kill('b', 3 * H)]
    await show()
    await act(() => vi.advanceTimersByTimeAsync(2000))
    const before = chartData.length
    expect(before).toBeGreaterThan(0)
    // The page's clock ticks every 30 s; 15:40 to 15:50 stays in the same buckets.
    await act(() => vi.advanceTimersByTimeAsync(10 * MIN))
    expect(chartData.length).toBe(before)
    await act(async () => host.live(kill('fresh', 0)))
    expect(chartData.length).toBe(before + 1)
    // Past 16:00 the hours move along.
    await act(() => vi.advanceTimersByTimeAsync(11 * MIN))
    expect(chartData.length).toBe(before + 2)
  })

  it('lists the ten newest kills with ages, labels, battle pills and causes', async () => {
    host.state.kills = [
      kill('a', 20000, { battle: 'b-1' }),
      kill('b', 7 * MIN, { cause: 'ai', killer: { kind: 'ai', class: 'Boar' }, victim: { kind: 'ai', class: 'Deer' } }),
      kill('c', 3 * H, { cause: 'fall', killer: null }),
      ...Array.from({ length: 12 }, (_, i) => kill(`x${i}`, 4 * H + i * MIN)),
    ]
    await show()
    const rows = screen.getAllByRole('row').slice(1)
    expect(rows).toHaveLength(10)
    expect(rows[0].textContent).toBe('vừa xongLan AnhQuốc Bảo · Tenontosaurustrong đấu trườngNgười chơi')
    expect(rows[1].textContent).toBe('7 phút trướcAI · BoarAI · DeerAI')
    expect(rows[2].textContent).toBe('3 giờ trướcTé ngãQuốc Bảo · TenontosaurusTé ngã')
  })

  it('shows the kill load failure in the chart card and loads again on retry', async () => {
    host = installContractHost({
      state: { auth: { loggedIn: true, user: sampleUser } },
      overrides: {
        recent_kills: () => {
          throw 'Không tải được danh sách kill'
        },
      },
    })
    const user = await show()
    await act(() => vi.advanceTimersByTimeAsync(13000))
    const chart = card('Kill trên máy chủ')
    expect(within(chart).getByRole('alert').textContent).toContain('Không tải được dữ liệu. Không tải được danh sách kill')
    // Loaded with an error: the kill card counts the live kills only.
    await act(async () => host.live(kill('live', MIN)))
    expect(card('Kill 24 giờ qua').querySelector('.skeleton')).toBeNull()
    expect(card('Kill 24 giờ qua').textContent).toContain('1 kill trong 12 giờ gần nhất')
    host.state.kills = [kill('a', MIN)]
    installContractHost({ state: host.state })
    await user.click(within(chart).getByRole('button', { name: 'Thử lại' }))
    await flush()
    expect(chart.querySelector('[data-kill-chart]')).not.toBeNull()
  })

  it('follows the server record of the live feed and the range toggle', async () => {
    const user = await show()
    await act(async () => host.live({ type: 'server', t: 1, name: 'Orvane #2', online: 3, maxPlayers: 50, map: 'Spiro', reachable: false }))
    const players = card('Người chơi online')
    expect(players.textContent).toContain('3 / 50')
    expect(players.textContent).toContain('Mất kết nối')
    expect(players.textContent).toContain('Orvane #2')
    const chart = card('Kill trên máy chủ')
    expect(chart.textContent).toContain('Số kill theo giờ, 24 giờ gần nhất')
    await user.click(within(chart).getByRole('button', { name: '6 giờ' }))
    expect(chart.textContent).toContain('Số kill theo 30 phút, 6 giờ gần nhất')
  })

  // During an outage the last figures stay, saying when they were good, never passing for live.
  it.each([
    [
      'the live feed reconnects',
      async () => {
        await act(async () => host.emit('live://status', 'reconnecting'))
        await act(() => vi.advanceTimersByTimeAsync(30_000))
      },
    ],
    [
      'the poll fails',
      async () => {
        host.state.server = 'Máy chủ lỗi (503).'
        // The next poll, then its retries after 1, 3 and 8 s: the figures stay those of 15:40.
        await act(() => vi.advanceTimersByTimeAsync(HOME_POLL + 13_000))
      },
    ],
  ])('says the server figures are old while %s, with the time of the last good answer', async (_, outage) => {
    host.state.liveStatus = 'open'
    await show()
    await act(async () => host.live({ type: 'server', t: 1, name: 'Orvane #2', online: 87, maxPlayers: 120, map: 'Spiro', reachable: true }))
    const players = card('Người chơi online')
    expect(players.textContent).toContain('Trực tuyến')
    expect(players.textContent).toContain('Bản đồ Spiro')

    await outage()
    expect(players.textContent).toContain('87 / 120')
    expect(players.textContent).toContain('Dữ liệu cũ')
    expect(players.textContent).toContain('Cập nhật lúc 15:40')
    expect(players.textContent).not.toContain('Trực tuyến')

    // The service is back: the feed opens again and the next record is live once more.
    host.state.server = { type: 'server', t: 2, name: 'Orvane #2', online: 90, maxPlayers: 120, map: 'Spiro', reachable: true }
    await act(async () => host.emit('live://status', 'open'))
    await act(() => vi.advanceTimersByTimeAsync(100))
    expect(players.textContent).toContain('90 / 120')
    expect(players.textContent).toContain('Trực tuyến')
    expect(players.textContent).not.toContain('Cập nhật lúc')
  })

  it.each([
    [{ status: 'open', rttMs: 42, inGame: true, radius: 5000 }, ['42 ms', 'Đã kết nối', 'Đang trong game', 'Bán kính 50 m quanh bạn']],
    [{ status: 'open', rttMs: null, inGame: false, radius: 0 }, ['—', 'Đã kết nối', 'Chưa vào game', 'Proximity qua WSS']],
    [{ status: 'open', rttMs: 42, inGame: false, radius: 0, error: 'Không mở được micro' }, ['Đã kết nối', 'Không mở được micro']],
    [{ status: 'open', rttMs: 42, inGame: false, radius: 0, error: 'Không mở được loa' }, ['Đã kết nối', 'Không mở được loa']],
    [{ status: 'reconnecting', rttMs: null, inGame: false, radius: 0 }, ['Đang kết nối lại', 'Chưa vào kênh']],
    [{ status: 'unauthorized', rttMs: null, inGame: false, radius: 0 }, ['Hết phiên']],
    [null, ['—', 'Đang tắt', 'Chưa vào kênh']],
  ])('shows the voice state %j', async (state, texts) => {
    await show()
    if (state) await act(async () => host.emit('voice://state', { talking: false, level: -90, error: null, ...state }))
    for (const text of texts) expect(card('Voice').textContent).toContain(text)
  })

  it('lists the live friends, online first, with the first online one in the card', async () => {
    const user = await show()
    const friend = (steamId: string, name: string, online: boolean, dino: unknown = null) => ({ type: 'friend', t: 1, steamId, name, online, dino })
    await act(async () => {
      host.live(friend('1', 'Bảo', false))
      host.live(friend('2', 'Vy', true, { class: 'Stegosaurus', growth: 0.456 }))
      host.live(friend('3', 'An', true))
    })
    expect(card('Bạn bè đang online').textContent).toBe('Bạn bè đang online2 / 3Trong gameAnKết bạn trên trang web Orvane')
    await user.click(screen.getByRole('button', { name: 'Bạn bè' }))
    const rows = screen.getAllByRole('row').slice(1).map((r) => r.textContent)
    expect(rows).toEqual(['AnOnline——', 'VyOnlineStegosaurus46%', 'BảoOffline——'])
  })

  it('answers a friend request, shows its source, and reloads the list, also on a new live invite', async () => {
    let incoming = [
      { id: 'fr-1', name: 'Minh Châu', avatar: null, at: now - 12 * MIN },
      { id: 'fr-2', name: 'Hoàng Nam', avatar: 'https://cdn.example/h.jpg', at: now - 3 * H },
    ]
    host.state.routes['GET /api/friends'] = () => ({ status: 200, body: { friends: [], incoming, outgoing: [{ id: 9, name: 'Khánh Linh', avatar: null, at: now - 40 * MIN }] } })
    host.state.routes['POST /api/friends/fr-1/accept'] = () => {
      incoming = incoming.slice(1)
      return { status: 200, body: {} }
    }
    const user = await show()
    await act(async () => host.live({ type: 'friend-request', id: 'fr-1', via: 'card', from: { name: 'Minh Châu' } }))
    const loads = () => host.state.sent.filter((s) => s.path === '/api/friends').length
    expect(loads()).toBe(2)
    expect(screen.getByRole('button', { name: /Bạn bè/ }).textContent).toBe('Bạn bè2')
    await user.click(screen.getByRole('button', { name: /Bạn bè/ }))
    const requests = screen.getByLabelText('Lời mời kết bạn')
    expect(requests.textContent).toContain('2 mới')
    expect(within(requests).getByRole('listitem', { name: 'Minh Châu' }).textContent).toContain('từ thẻ hồ sơ · 12 phút trước')
    expect(within(requests).getByRole('listitem', { name: 'Hoàng Nam' }).querySelector('img')?.getAttribute('src')).toBe('https://cdn.example/h.jpg')
    expect(within(requests).getByRole('listitem', { name: 'Khánh Linh' }).textContent).toContain('đang chờ trả lời · 40 phút trước')
    await user.click(within(within(requests).getByRole('listitem', { name: 'Minh Châu' })).getByRole('button', { name: 'Chấp nhận' }))
    await flush()
    expect(host.state.sent.some((s) => s.method === 'POST' && s.path === '/api/friends/fr-1/accept')).toBe(true)
    expect(loads()).toBe(3)
    expect(screen.queryByRole('listitem', { name: 'Minh Châu' })).toBeNull()
  })

  it.each([
    ['a refusal', { status: 404, body: { error: 'x' } }],
    ['a failed call', null],
  ])('shows one error for %s and still reloads', async (_, reply) => {
    host.state.routes['GET /api/friends'] = { status: 200, body: { incoming: [{ id: 'a', name: 'An', avatar: null, at: now }] } }
    if (reply) host.state.routes['DELETE /api/friends/a'] = reply
    else
      installContractHost({
        state: host.state,
        overrides: {
          garage: (args: object | undefined) => {
            if ((args as { method: string }).method === 'GET') return host.state.routes['GET /api/friends']
            throw 'Mất kết nối'
          },
        },
      })
    const user = await show()
    await user.click(screen.getByRole('button', { name: /Bạn bè/ }))
    await user.click(screen.getByRole('button', { name: 'Từ chối' }))
    await vi.waitFor(() => expect([...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent)).toEqual(['Không xử lý được lời mời']))
  })

  it('shows no request list when the friends list fails, and the live friends still', async () => {
    host.state.routes['GET /api/friends'] = { status: 500, body: null }
    const user = await show()
    await act(async () => host.live({ type: 'friend', t: 1, steamId: '1', name: 'An', online: true, dino: null }))
    await user.click(screen.getByRole('button', { name: /Bạn bè/ }))
    await act(() => vi.advanceTimersByTimeAsync(13000))
    expect(screen.queryByLabelText('Lời mời kết bạn')).toBeNull()
    expect(screen.getAllByRole('row')).toHaveLength(2)
  })
})
