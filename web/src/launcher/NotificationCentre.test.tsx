import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { useState } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useNotifications, type Notification } from '../stores/notifications'
import { installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../test/fakeHost'
import { TOOLTIP_DELAY_MS } from '../ui/tooltip'
import { ImportantNotification, NotificationBell, NotificationCentre } from './NotificationCentre'

// Fixed zone and a fixed now: Thursday 12 December 2024, 15:30 local time.
vi.stubEnv('TZ', 'Asia/Ho_Chi_Minh')
const now = new Date(2024, 11, 12, 15, 30, 0).getTime()
const HOUR = 3_600_000

let host: ContractHost
beforeEach(() => {
  vi.useFakeTimers({ now, shouldAdvanceTime: true })
  host = installContractHost({ state: { auth: { loggedIn: true, user: sampleUser } } })
})
afterEach(() => {
  cleanup()
  removeFakeHost()
  vi.useRealTimers()
})

type Item = Partial<Notification> & { id: number }
const item = (over: Item) => ({ t: now - HOUR, kind: 'admin', title: `Tin ${over.id}`, read: false, ...over })

/** The centre as the shell uses it: the list from the web service, open. */
function Centre() {
  const { list, read } = useNotifications(true)
  const [open, setOpen] = useState(true)
  return <NotificationCentre open={open} onOpenChange={setOpen} list={list} read={read} />
}

async function openCentre(items: unknown[] | null) {
  if (items) host.state.routes['GET /api/me/notifications'] = { status: 200, body: { items } }
  render(<Centre />)
  await act(async () => {})
  return screen.getByRole('dialog', { name: 'Thông báo' })
}

const reads = () => host.state.sent.filter((s) => s.method === 'POST')
const rowTitles = (section: HTMLElement) => within(section).getAllByRole('button').map((b) => b.getAttribute('aria-expanded') && b.querySelector('span > span:nth-child(2)')?.textContent)

describe('NotificationBell', () => {
  it.each([
    [0, 'Thông báo', null],
    [7, 'Thông báo, 7 chưa đọc', '7'],
    [99, 'Thông báo, 99 chưa đọc', '99'],
    [120, 'Thông báo, 120 chưa đọc', '99+'],
  ])('with %d unread', (count, name, badge) => {
    render(<NotificationBell count={count} onClick={() => {}} />)
    const bell = screen.getByRole('button', { name })
    expect(bell.querySelector('span')?.textContent ?? null).toBe(badge)
  })

  it('shows its tooltip while the pointer rests on it, and none once the press opens the centre', async () => {
    function Header() {
      const [open, setOpen] = useState(false)
      return (
        <>
          <NotificationBell count={1} onClick={() => setOpen(true)} />
          <NotificationCentre open={open} onOpenChange={setOpen} list={[]} read={() => {}} />
        </>
      )
    }
    render(<Header />)
    const bell = screen.getByRole('button', { name: 'Thông báo, 1 chưa đọc' })
    fireEvent.pointerEnter(bell)
    act(() => vi.advanceTimersByTime(TOOLTIP_DELAY_MS))
    expect(screen.getByRole('tooltip').textContent).toBe('Thông báo')
    fireEvent.pointerDown(bell)
    fireEvent.click(bell)
    await act(async () => {})
    expect(screen.getByRole('dialog', { name: 'Thông báo' })).toBeTruthy()
    expect(screen.queryByRole('tooltip')).toBeNull()
  })
})

describe('NotificationCentre', () => {
  it('counts unread entries in the header and the filters', async () => {
    const items = [
      ...Array.from({ length: 117 }, (_, i) => item({ id: 100 + i, kind: 'update' })),
      ...[1, 2, 3].map((id) => item({ id, kind: 'admin' })),
      item({ id: 4, kind: 'admin', read: true }),
    ]
    const sheet = await openCentre(items)
    expect(within(sheet).getByText('120 chưa đọc')).toBeTruthy()
    const filters = within(within(sheet).getByRole('group', { name: 'Lọc thông báo' })).getAllByRole('button')
    expect(filters.map((b) => b.textContent)).toEqual(['Tất cả 120', 'Admin 3', 'Cập nhật 117', 'Hoàn dino'])
  })

  it('reads everything at once, and then has nothing left to read', async () => {
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
    const sheet = await openCentre([item({ id: 1 }), item({ id: 2 })])
    await user.click(within(sheet).getByRole('button', { name: 'Đọc hết' }))
    expect(reads()).toEqual([{ method: 'POST', path: '/api/me/notifications/read', body: { all: true } }])
    expect(within(sheet).getByText('Đã đọc hết')).toBeTruthy()
    expect((within(sheet).getByRole('button', { name: 'Đọc hết' }) as HTMLButtonElement).disabled).toBe(true)
    expect(sheet.querySelector('[data-unread-dot]')).toBeNull()
  })

  it('opens one row at a time and marks an unread row read when it opens', async () => {
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
    const sheet = await openCentre([
      item({ id: 1, title: 'Chưa đọc', body: 'Nội dung một' }),
      item({ id: 2, title: 'Đã đọc', body: 'Nội dung hai', read: true, t: now - 2 * HOUR }),
    ])
    const unread = within(sheet).getByRole('button', { name: /Chưa đọc/ })
    const read = within(sheet).getByRole('button', { name: /Đã đọc/ })
    // Closed rows show a summary of the body; the open row shows the body in full below.
    expect(unread.textContent).toContain('Nội dung một')
    await user.click(unread)
    expect(unread.getAttribute('aria-expanded')).toBe('true')
    expect(unread.textContent).not.toContain('Nội dung một')
    expect(within(unread.parentElement!).getByText('Nội dung một')).toBeTruthy()
    expect(reads()).toEqual([{ method: 'POST', path: '/api/me/notifications/read', body: { ids: [1] } }])
    expect(within(sheet).getByText('Đã đọc hết')).toBeTruthy()
    expect(unread.querySelector('[data-unread-dot]')).toBeNull()

    await user.click(read)
    expect(read.getAttribute('aria-expanded')).toBe('true')
    expect(unread.getAttribute('aria-expanded')).toBe('false')
    expect(reads()).toHaveLength(1)
    await user.click(read)
    expect(read.getAttribute('aria-expanded')).toBe('false')
  })

  it('groups today before earlier, each in list order', async () => {
    const yesterday = new Date(2024, 11, 11, 23, 0).getTime()
    const sheet = await openCentre([
      item({ id: 1, title: 'Chiều nay', t: now - HOUR }),
      item({ id: 2, title: 'Sáng nay', t: new Date(2024, 11, 12, 0, 5).getTime() }),
      item({ id: 3, title: 'Hôm qua', t: yesterday }),
    ])
    const sections = within(sheet).getAllByRole('heading', { level: 3 }).map((h) => h.parentElement as HTMLElement)
    expect(sections.map((s) => s.querySelector('h3')?.textContent)).toEqual(['Hôm nay', 'Trước đó'])
    expect(rowTitles(sections[0])).toEqual(['Chiều nay', 'Sáng nay'])
    expect(rowTitles(sections[1])).toEqual(['Hôm qua'])
    expect(within(sections[1]).getByText('· Hôm qua 23:00')).toBeTruthy()
  })

  it.each([
    ['all', null, 'Chưa có thông báo', true],
    ['refund', [item({ id: 1, kind: 'admin' })], 'Chưa có thông báo', false],
  ])('shows the empty state under the filter %s, with the hint only under all', async (filter, items, title, hint) => {
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
    const sheet = await openCentre(items ?? [])
    if (filter === 'refund') await user.click(within(sheet).getByRole('button', { name: 'Hoàn dino' }))
    expect(within(sheet).getByText(title)).toBeTruthy()
    expect(within(sheet).queryByText('Tin admin, cập nhật và khủng long được hoàn sẽ hiện ở đây.') !== null).toBe(hint)
  })

  it('shows three skeleton rows while the list is unknown', async () => {
    host.state.routes['GET /api/me/notifications'] = { status: 500, body: null }
    const sheet = await openCentre(null)
    expect(sheet.querySelectorAll('.skeleton')).toHaveLength(3)
  })

  it.each([
    ['announces a time', { at: new Date(2024, 11, 14, 21, 5).getTime() }, 'wrench', true],
    ['announces nothing', {}, 'download', false],
    ['gives the time as text', { at: '21:05' }, 'download', false],
  ])('an update notification that %s', async (_name, meta, icon, timeBox) => {
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
    const sheet = await openCentre([item({ id: 1, kind: 'update', title: 'Bảo trì', meta })])
    const row = within(sheet).getByRole('button', { name: /Bảo trì/ })
    expect(row.querySelector('[data-icon-name]')?.getAttribute('data-icon-name')).toBe(icon)
    await user.click(row)
    const detail = row.nextElementSibling as HTMLElement
    expect(within(detail).queryByText('21:05') !== null).toBe(timeBox)
    if (timeBox) expect(detail.textContent).toContain('14/12/2024')
  })

  it('details a refund in fields, with the reason falling back to the body', async () => {
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
    const sheet = await openCentre([
      item({
        id: 1,
        kind: 'refund',
        title: 'Hoàn Rex',
        body: 'Lỗi server',
        meta: { species: 'Rex', sex: 'F', growth: 0.756, by: 'admin Tí' },
      }),
    ])
    const row = within(sheet).getByRole('button', { name: /Hoàn Rex/ })
    expect(row.textContent).toContain('Rex · Cái · 76%')
    await user.click(row)
    const fields = [...row.nextElementSibling!.querySelectorAll('.grid > div')].map((f) => [...f.children].map((c) => c.textContent))
    expect(fields).toEqual([
      ['Loài', 'Rex'],
      ['Giới tính · growth', 'Cái · 76%'],
      ['Lý do', 'Lỗi server'],
      ['Người hoàn', 'admin Tí'],
    ])
    expect(within(row.nextElementSibling as HTMLElement).getByText('Đã vào Garage')).toBeTruthy()
  })

  it('renders server titles and bodies as text, never as markup', async () => {
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
    const markup = '<img src=x onerror="window.hacked=1"><b>đậm</b>'
    const sheet = await openCentre([item({ id: 1, title: '<i>tiêu đề</i>', body: markup, meta: { by: '<u>x</u>' } })])
    const row = within(sheet).getByRole('button', { name: /tiêu đề/ })
    await user.click(row)
    const li = row.parentElement as HTMLElement
    expect(within(li).getByText('<i>tiêu đề</i>')).toBeTruthy()
    expect(within(li).getByText(markup)).toBeTruthy()
    expect(within(li).getByText('Gửi bởi <u>x</u>')).toBeTruthy()
    expect(li.querySelector('img, b, i, u')).toBeNull()
  })
})

describe('ImportantNotification', () => {
  function Harness({ onRead }: { onRead: (n: Notification) => void }) {
    const [n, setN] = useState<Notification | null>({
      id: 9,
      t: now,
      kind: 'admin',
      title: 'Đọc ngay',
      body: 'Dòng một\nDòng hai',
      meta: {},
      important: true,
      read: false,
    })
    return (
      <ImportantNotification
        n={n}
        onRead={(x) => {
          onRead(x)
          setN(null)
        }}
      />
    )
  }

  it.each([
    ['the button', async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole('button', { name: 'Đã đọc' }))],
    ['Escape', async (user: ReturnType<typeof userEvent.setup>) => user.keyboard('{Escape}')],
    ['the close button', async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole('button', { name: 'Đóng' }))],
  ])('counts closing with %s as reading it', async (_name, close) => {
    const onRead = vi.fn()
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
    render(<Harness onRead={onRead} />)
    const dialog = screen.getByRole('dialog', { name: 'Đọc ngay' })
    expect(within(dialog).getByText('Quan trọng')).toBeTruthy()
    expect(within(dialog).getByText(/Dòng một/).textContent).toBe('Dòng một\nDòng hai')
    await close(user)
    expect(onRead).toHaveBeenCalledTimes(1)
    expect(onRead.mock.calls[0][0].id).toBe(9)
  })
})
