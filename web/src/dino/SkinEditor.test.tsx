import { act, cleanup, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { toast } from 'sonner'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { ProxyReply } from '../ipc/types'
import { serveDinoRoute } from '../test/dinoRoute'
import { installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../test/fakeHost'
import { Toaster } from '../notices/toaster'
import { CATALOG_PATH, resetDinoAssets } from './assets'
import { speciesPalettes, type SkinPalette } from './palettes'
import type { SavedSkin } from './skins'

// WebGL does not exist here: the viewer shows what it was given.
vi.mock('./DinoViewer', () => ({
  default: ({ species, skin, pattern }: { species: string; skin: unknown; pattern: number }) => (
    <div data-testid="viewer" data-species={species} data-skin={JSON.stringify(skin)} data-pattern={pattern} />
  ),
}))
const { SkinEditor } = await import('./SkinEditor')

const ten = speciesPalettes.Tenontosaurus
const tri = speciesPalettes.Triceratops
const playing = (cls = 'Tenontosaurus', sex = 'F') => ({ status: 200, body: { slots: [], limit: 3, current: { online: true, dino: { class: cls, sex } } } })
const skin = (id: string, over: Partial<SavedSkin> = {}): SavedSkin => ({
  id,
  name: `Nháp ${id}`,
  species: 'Tenontosaurus',
  sex: 'M',
  pattern: 0,
  colors: { ...ten, body: '#010203' },
  ...over,
})

let host: ContractHost
beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true })
  resetDinoAssets()
  host = installContractHost({ state: { auth: { loggedIn: true, user: sampleUser } } })
  serveDinoRoute(host)
  // Tenontosaurus has two patterns.
  host.state.dinoAssets[CATALOG_PATH] = new TextEncoder().encode(
    JSON.stringify({ Tenontosaurus: { glbModel: '/api/assets/dino/ten/T.glb', patterns: { '1': 'a', '2': 'b' } } }),
  )
})
afterEach(() => {
  cleanup()
  toast.dismiss()
  removeFakeHost()
  vi.unstubAllGlobals()
  vi.useRealTimers()
})

const flush = () => act(async () => {})
const user = () => userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
const toasts = () => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent)
const seeToast = (text: string) => vi.waitFor(() => expect(toasts()).toContain(text))
const writes = (method: string) => host.state.sent.filter((s) => s.method === method)
const zoneColour = (label: string) => screen.getByRole('button', { name: new RegExp(`^${label}: `) }).getAttribute('aria-label')!.slice(label.length + 2)
const drafts = () => within(screen.getByRole('region', { name: 'Nháp đã lưu' }))
const colours = () => Object.fromEntries(['Thân', 'Hoa văn', 'Sườn', 'Bụng', 'Chi tiết', 'Phô diễn đực', 'Mắt'].map((l) => [l, zoneColour(l)]))

async function show(garage: ProxyReply | (() => ProxyReply) = playing(), skins: ProxyReply | (() => ProxyReply) = { status: 200, body: { skins: [] } }, wide = false) {
  host.state.routes['GET /api/garage'] = garage
  host.state.routes['GET /api/skins'] = skins
  const view = render(
    <>
      <SkinEditor active wide={wide} />
      <Toaster />
    </>,
  )
  await flush()
  await flush()
  return view
}

describe('SkinEditor', () => {
  it.each([
    ['no dino in play', { status: 200, body: { slots: [], current: null } }],
    ['a dino that left the game', { status: 200, body: { current: { online: false, dino: { class: 'Tenontosaurus' } } } }],
    ['a species without a palette', playing('Spinosaurus')],
  ])('shows the empty state for %s', async (_, garage) => {
    await show(garage)
    expect(screen.getByText('Chưa có khủng long đang chơi')).toBeTruthy()
    expect(screen.getByText('Vào game và chọn khủng long rồi mở lại Chỉnh skin.')).toBeTruthy()
  })

  it('starts from the species palette of the dino in play, whatever the letter case', async () => {
    await show(playing('tenontosaurus', 'F'))
    expect(screen.getByText('Tenontosaurus · Cái')).toBeTruthy()
    expect(zoneColour('Thân')).toBe(ten.body)
    expect(zoneColour('Phô diễn đực')).toBe(ten.maleDisplay)
    expect(screen.getByText('Chưa có nháp nào.')).toBeTruthy()
  })

  it.each([
    [401, 'Máy chủ lỗi (401).'],
    [404, 'Máy chủ lỗi (404).'],
  ])('shows a saved-skins load answered %i as a failure, not as an empty list', async (status, text) => {
    await show(playing(), { status, body: null })
    const list = screen.getByRole('region', { name: 'Nháp đã lưu' })
    expect(within(list).getByRole('alert').textContent).toContain(`Không tải được dữ liệu. ${text}`)
    expect(within(list).queryByText('Chưa có nháp nào.')).toBeNull()
  })

  it('retries both loads from the garage error view', async () => {
    await show({ status: 503, body: null }, { status: 503, body: null })
    await act(() => vi.advanceTimersByTimeAsync(13_000))
    const sentBefore = host.state.sent.length
    host.state.routes['GET /api/garage'] = playing()
    host.state.routes['GET /api/skins'] = { status: 200, body: { skins: [skin('s1')] } }
    await user().click(screen.getByRole('button', { name: 'Thử lại' }))
    await flush()
    expect(host.state.sent.slice(sentBefore).map((s) => s.path).sort()).toEqual(['/api/garage', '/api/skins'])
    expect(screen.getByText('Nháp s1')).toBeTruthy()
  })

  it('saves a new draft under the default name, then updates it', async () => {
    let stored: SavedSkin | null = null
    host.state.routes['POST /api/skins'] = (body) => {
      stored = { id: 'n_1', ...(body as Omit<SavedSkin, 'id'>) }
      return { status: 201, body: { skin: stored } }
    }
    await show(playing(), { status: 200, body: { skins: [skin('old')] } })
    const u = user()
    await u.click(screen.getByRole('button', { name: 'Lưu nháp mới' }))
    await seeToast('Đã lưu nháp')
    const [post] = writes('POST')
    expect(Object.keys(post.body as object)[0]).toBe('species')
    expect(post.body).toEqual({ species: 'Tenontosaurus', colors: ten, sex: 'F', pattern: 0, name: 'Nháp chưa đặt tên' })
    expect(drafts().getAllByRole('listitem').map((li) => li.getAttribute('aria-label'))).toEqual(['Nháp chưa đặt tên', 'Nháp old'])
    expect(screen.getByRole('listitem', { name: 'Nháp chưa đặt tên' }).getAttribute('aria-current')).toBe('true')

    host.state.routes['PATCH /api/skins/n_1'] = { status: 200, body: { skin: { ...stored!, name: 'Nâu rừng' } } }
    await u.type(screen.getByRole('textbox', { name: 'Tên nháp' }), '  Nâu rừng {Enter}')
    await flush()
    expect(writes('PATCH')).toEqual([{ method: 'PATCH', path: '/api/skins/n_1', body: { colors: ten, sex: 'F', pattern: 0, name: 'Nâu rừng' } }])
    expect(drafts().getAllByRole('listitem').map((li) => li.getAttribute('aria-label'))).toEqual(['Nâu rừng', 'Nháp old'])
  })

  it.each([
    ['a refused sign-in', { status: 401, body: { error: 'bỏ qua' } }, 'Web chưa nhận đăng nhập của app.'],
    ['too many saves', { status: 429, body: null }, 'Thao tác quá nhanh, thử lại sau.'],
    ['a reply without the draft', { status: 200, body: {} }, 'Không thực hiện được.'],
    ['the service error', { status: 400, body: { error: 'Bộ màu không hợp lệ.' } }, 'Bộ màu không hợp lệ.'],
  ])('shows a failed save with %s', async (_, reply, text) => {
    host.state.routes['POST /api/skins'] = reply
    await show()
    await user().click(screen.getByRole('button', { name: 'Lưu nháp mới' }))
    await seeToast(text)
    expect(screen.getByRole('button', { name: 'Lưu nháp mới' })).toBeTruthy()
  })

  it('opens a draft with a pattern the species lacks, and previews, saves and applies the last one it has', async () => {
    host.state.routes['PATCH /api/skins/p4'] = (body) => ({ status: 200, body: { skin: { ...skin('p4'), ...(body as object) } } })
    host.state.routes['POST /api/player/skin'] = { status: 200, body: { ok: true } }
    await show(playing(), { status: 200, body: { skins: [skin('p4', { pattern: 4, sex: 'F', name: 'Nháp chưa đặt tên', colors: tri })] } })
    const u = user()
    await u.click(drafts().getByRole('button', { name: 'Mở' }))
    expect((screen.getByRole('textbox', { name: 'Tên nháp' }) as HTMLInputElement).value).toBe('')
    expect(screen.getByRole('combobox', { name: 'Hoa văn' }).textContent).toBe('B')
    await act(() => vi.advanceTimersByTimeAsync(350))
    const viewer = screen.getByTestId('viewer')
    expect(viewer.dataset.pattern).toBe('1')
    expect(JSON.parse(viewer.dataset.skin!)).toEqual(tri)
    await u.click(screen.getByRole('button', { name: 'Lưu nháp' }))
    await flush()
    expect(writes('PATCH')[0].body).toMatchObject({ pattern: 1, sex: 'F', colors: tri, name: 'Nháp chưa đặt tên' })
    await u.click(screen.getByRole('button', { name: 'Áp dụng' }))
    await seeToast('Đã áp dụng skin cho khủng long đang chơi')
    expect(writes('POST')).toEqual([{ method: 'POST', path: '/api/player/skin', body: { colors: tri, pattern: 1 } }])
  })

  it('saves a draft of another species as a new draft of the species in play', async () => {
    host.state.routes['POST /api/skins'] = (body) => ({ status: 201, body: { skin: { id: 'n1', ...(body as object) } } })
    await show(playing(), { status: 200, body: { skins: [skin('t1', { species: 'Triceratops', name: 'Đỏ thẫm', colors: tri })] } })
    const u = user()
    await u.click(screen.getByRole('button', { name: 'Mở' }))
    expect((screen.getByRole('textbox', { name: 'Tên nháp' }) as HTMLInputElement).value).toBe('Đỏ thẫm')
    await u.click(screen.getByRole('button', { name: 'Lưu nháp mới' }))
    await flush()
    expect(writes('POST')[0].body).toMatchObject({ species: 'Tenontosaurus', colors: tri, name: 'Đỏ thẫm' })
    expect(writes('PATCH')).toEqual([])
  })

  it.each([
    ['the server is busy', { status: 202, body: null }, 'Máy chủ đang xử lý…'],
    ['the service refuses', { status: 409, body: { error: 'Không có khủng long đang chơi.' } }, 'Không có khủng long đang chơi.'],
    ['a success status that says not ok', { status: 200, body: { ok: false } }, 'Không thực hiện được.'],
  ])('applies once and tells when %s', async (_, reply, text) => {
    host.state.routes['POST /api/player/skin'] = reply
    await show()
    await user().click(screen.getByRole('button', { name: 'Áp dụng' }))
    await seeToast(text)
    expect(writes('POST')).toHaveLength(1)
  })

  it('deletes a draft, leaves no draft open when it was the open one, and tells a refusal', async () => {
    host.state.routes['DELETE /api/skins/d1'] = { status: 200, body: { ok: true } }
    host.state.routes['DELETE /api/skins/d2'] = { status: 404, body: { error: 'Không tìm thấy nháp.' } }
    await show(playing(), { status: 200, body: { skins: [skin('d1'), skin('d2'), skin('x/y')] } })
    const u = user()
    await u.click(within(screen.getByRole('listitem', { name: 'Nháp d1' })).getByRole('button', { name: 'Mở' }))
    expect(screen.getByRole('button', { name: 'Lưu nháp' })).toBeTruthy()
    await u.click(screen.getByRole('button', { name: 'Xoá nháp Nháp d1' }))
    await flush()
    expect(screen.queryByRole('listitem', { name: 'Nháp d1' })).toBeNull()
    expect(screen.getByRole('button', { name: 'Lưu nháp mới' })).toBeTruthy()
    await u.click(screen.getByRole('button', { name: 'Xoá nháp Nháp d2' }))
    await seeToast('Không xoá được nháp')
    expect(screen.getByRole('listitem', { name: 'Nháp d2' })).toBeTruthy()
    // An id from the service travels as one encoded path segment.
    await u.click(screen.getByRole('button', { name: 'Xoá nháp Nháp x/y' }))
    await flush()
    expect(host.calls.filter((c) => c.cmd === 'garage').at(-1)?.args).toEqual({ method: 'DELETE', path: '/api/skins/x%2Fy', body: null })
  })

  it('keeps locked zones through shuffle and species reset, while the zone reset still changes them', async () => {
    await show()
    const u = user()
    await u.click(screen.getByRole('button', { name: 'Khoá Hoa văn' }))
    // The kit's own tooltip tells what a locked zone means; no native one stands beside it.
    const lock = screen.getByRole('button', { name: 'Khoá Hoa văn' })
    expect(lock.hasAttribute('title')).toBe(false)
    // The pointer still rests on the button it clicked: it leaves and comes back.
    await u.unhover(lock)
    await u.hover(lock)
    expect((await screen.findByRole('tooltip', {}, { timeout: 5000 })).textContent).toBe('Đang khoá: ngẫu nhiên và mặc định không đổi vùng này')
    await u.unhover(lock)
    vi.spyOn(Math, 'random').mockReturnValue(0.5)
    await u.click(screen.getByRole('button', { name: 'Ngẫu nhiên (bỏ qua vùng đã khoá)' }))
    const shuffled = colours()
    expect(shuffled['Hoa văn']).toBe(ten.markings)
    expect(Object.entries(shuffled).filter(([k]) => k !== 'Hoa văn').every(([, c]) => c === '#800000')).toBe(true)
    vi.restoreAllMocks()

    await u.click(screen.getByRole('button', { name: 'Đặt lại Hoa văn' }))
    expect(zoneColour('Hoa văn')).toBe(ten.markings)
    await u.click(screen.getByRole('button', { name: 'Khoá Hoa văn' }))
    await u.click(screen.getByRole('button', { name: 'Khoá Mắt' }))
    await u.click(screen.getByRole('button', { name: 'Về màu mặc định của loài (bỏ qua vùng đã khoá)' }))
    expect(zoneColour('Thân')).toBe(ten.body)
    expect(zoneColour('Mắt')).toBe('#800000')
  }, 40_000)

  it('hands the viewer the colours only after they rest for 300 ms', async () => {
    await show()
    await act(() => vi.advanceTimersByTimeAsync(350))
    vi.spyOn(Math, 'random').mockReturnValue(0)
    await user().click(screen.getByRole('button', { name: 'Ngẫu nhiên (bỏ qua vùng đã khoá)' }))
    vi.restoreAllMocks()
    await act(() => vi.advanceTimersByTimeAsync(200))
    expect(JSON.parse(screen.getByTestId('viewer').dataset.skin!).body).toBe(ten.body)
    await act(() => vi.advanceTimersByTimeAsync(150))
    expect(JSON.parse(screen.getByTestId('viewer').dataset.skin!).body).toBe('#000000')
  })

  it('copies the colours as shared JSON, and tells when the clipboard refuses', async () => {
    await show(playing('Tenontosaurus', 'F'))
    // The user-event session puts its own clipboard in place.
    const u = user()
    const writeText = vi.spyOn(navigator.clipboard, 'writeText')
    await u.click(screen.getByRole('button', { name: 'Copy JSON' }))
    await seeToast('Đã copy JSON bộ màu')
    const copied = JSON.parse(writeText.mock.calls[0][0])
    expect(copied).toMatchObject({ species: 'Tenontosaurus', sex: 'female', pattern: 0, palette: { body: ten.body.toUpperCase() } })
    writeText.mockRejectedValue(new DOMException('denied', 'NotAllowedError'))
    await u.click(screen.getByRole('button', { name: 'Copy JSON' }))
    await seeToast('Không copy được, hãy thử lại')
  })

  it('loads pasted colours, sex and pattern, and shows what is wrong with a bad paste', async () => {
    await show(playing('Tenontosaurus', 'M'))
    const u = user()
    await u.click(screen.getByRole('button', { name: 'Dán JSON' }))
    const dialog = screen.getByRole('dialog', { name: 'Dán JSON bộ màu' })
    expect(dialog.textContent).toContain('Màu, giới tính, hoa văn được nạp vào Tenontosaurus đang chơi; loài trong JSON bỏ qua.')
    const load = within(dialog).getByRole('button', { name: 'Nạp bộ màu' }) as HTMLButtonElement
    expect(load.disabled).toBe(true)
    const field = within(dialog).getByRole('textbox', { name: 'JSON bộ màu' })
    const palette: Record<string, string> = { body: '#B71C1C', markings: '#111111', flank: '#12345', underbelly: '#333333', detail: '#444444', display: 'a1b2c3', eyes: '#666666' }
    await u.click(field)
    await u.paste(JSON.stringify({ species: 'Triceratops', sex: 'female', pattern: 1, palette }))
    await u.click(load)
    expect(within(dialog).getByRole('alert').textContent).toBe('Màu Sườn (flank) phải là mã 6 ký tự, ví dụ #B71C1C.')
    expect(field.getAttribute('aria-invalid')).toBe('true')

    await u.clear(field)
    await u.paste(JSON.stringify({ species: 'Triceratops', sex: 'female', pattern: 1, palette: { ...palette, flank: '#222222' } }))
    await u.click(within(dialog).getByRole('button', { name: 'Nạp bộ màu' }))
    await seeToast('Đã nạp bộ màu vào Tenontosaurus')
    expect(screen.queryByRole('dialog')).toBeNull()
    const expected: Partial<SkinPalette> = { body: '#b71c1c', flank: '#222222', maleDisplay: '#a1b2c3' }
    expect(zoneColour('Thân')).toBe(expected.body)
    expect(zoneColour('Phô diễn đực')).toBe(expected.maleDisplay)
    expect(screen.getByRole('combobox', { name: 'Hoa văn' }).textContent).toBe('B')
    host.state.routes['POST /api/skins'] = { status: 400, body: null }
    await u.click(screen.getByRole('button', { name: 'Lưu nháp mới' }))
    expect(writes('POST')[0].body).toMatchObject({ sex: 'F', pattern: 1 })
  })

  it('starts over when another species comes into play, and keeps the editing for the same one', async () => {
    let garage = playing('Tenontosaurus')
    await show(() => garage)
    const u = user()
    await u.click(screen.getByRole('button', { name: 'Dán JSON' }))
    await u.click(screen.getByRole('textbox', { name: 'JSON bộ màu' }))
    await u.paste(JSON.stringify({ palette: { body: '#000001', markings: '#000002', flank: '#000003', underbelly: '#000004', detail: '#000005', display: '#000006', eyes: '#000007' } }))
    await u.click(screen.getByRole('button', { name: 'Nạp bộ màu' }))
    act(() => host.emit('live://status', 'open'))
    await flush()
    expect(zoneColour('Thân')).toBe('#000001')
    garage = playing('Triceratops', 'F')
    act(() => host.emit('live://status', 'open'))
    await flush()
    expect(screen.getByText('Triceratops · Cái')).toBeTruthy()
    expect(zoneColour('Thân')).toBe(tri.body)
  })

  it('lays out the editor beside the viewer and the drafts when wide', async () => {
    await show(playing(), { status: 200, body: { skins: [] } }, true)
    const columns = screen.getByTestId('viewer').closest('.grid')!.children
    expect(columns).toHaveLength(2)
    expect(within(columns[0] as HTMLElement).getByRole('region', { name: 'Nháp đã lưu' })).toBeTruthy()
    const editor = columns[1] as HTMLElement
    // The save block leads the editor in the wide layout.
    expect(editor.firstElementChild!.querySelector('input')?.getAttribute('aria-label')).toBe('Tên nháp')
  })
})
