import { act, cleanup, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { toast } from 'sonner'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { ProxyReply } from '../../ipc/types'
import { installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../../test/fakeHost'

// The live store lives for the page's lifetime, so every case loads the page afresh.
async function load() {
  vi.resetModules()
  const { CardPage } = await import('./CardPage')
  const { Toaster } = await import('../../notices/toaster')
  return { CardPage, Toaster }
}

let host: ContractHost
beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true })
  host = installContractHost({ state: { auth: { loggedIn: true, user: { ...sampleUser, avatar: 'https://cdn.example/me.jpg' } } } })
  host.state.routes['GET /api/me/clan'] = { status: 200, body: { clan: { name: 'Nanh Bạc', tag: 'NB', color: '#2f8a7d' } } }
  host.state.routes['GET /api/me/level'] = { status: 200, body: { level: 7 } }
})
afterEach(() => {
  cleanup()
  // The toast store outlives a render.
  toast.dismiss()
  removeFakeHost()
  vi.useRealTimers()
})

const flush = () => act(async () => {})
const toasts = () => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent)
const seeToast = (text: string) => vi.waitFor(() => expect(toasts()).toContain(text))
const savedCard = { birth: 'Mùa mưa', team: 'Bầy Sông', motto: 'Đi săn lúc bình minh', avatar: 'dino' }

async function show(card: ProxyReply | ((body: unknown) => ProxyReply) = { status: 200, body: { card: savedCard } }) {
  host.state.routes['GET /api/me/card'] = card
  const { CardPage, Toaster } = await load()
  render(
    <>
      <CardPage />
      <Toaster />
    </>,
  )
  await flush()
  return userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
}

const field = (label: string) => screen.getByRole('textbox', { name: new RegExp(`^${label}`) }) as HTMLInputElement
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement
const preview = () => document.querySelector('[data-profile-card]') as HTMLElement
const faceField = (label: string) => preview().querySelector(`[data-field="${label}"]`)?.textContent

const player = (dino: Record<string, unknown>) => ({
  type: 'player',
  steamId: sampleUser.steamId,
  name: 'Rex Mẫu',
  online: true,
  pos: { x: 0, y: 0, z: 0, yaw: 0, nx: 0.5, ny: 0.5 },
  vitals: {},
  dino: { class: 'Carnotaurus', growth: 0.8, elder: false, prime: false, sex: 'M', ...dino },
})

describe('CardPage', { timeout: 40_000 }, () => {
  it('fills the form from the card in the reply and previews it with the clan and level', async () => {
    await show()
    expect([field('Ngày sinh').value, field('Team').value, field('Tuyên ngôn').value]).toEqual(['Mùa mưa', 'Bầy Sông', 'Đi săn lúc bình minh'])
    expect(screen.getByRole('button', { name: 'Đầu khủng long' }).getAttribute('aria-pressed')).toBe('true')
    expect(faceField('NGÀY SINH')).toBe('Mùa mưa')
    expect(faceField('CLAN')).toBe('Nanh Bạc [NB]')
    expect(faceField('CẤP ĐỘ')).toBe('7')
    expect(preview().querySelector('[data-card-name]')?.textContent).toBe('Mẫu')
    expect(preview().querySelector('[data-card-motto]')?.textContent).toBe('“Đi săn lúc bình minh”')
    // Avatar "dino" without a species falls back to the initial.
    expect(preview().querySelector('[data-card-avatar]')?.getAttribute('data-card-avatar')).toBe('initial')
    expect(screen.getByText('Vào game để lấy tên, loài, giới tính và độ trưởng thành.')).toBeTruthy()
    expect(button('Lưu thẻ').disabled).toBe(true)
    expect(screen.getByText('F6')).toBeTruthy()
  })

  it('shows the photo as an image, never as a style, and no clan row when those loads fail', async () => {
    host.state.routes['GET /api/me/clan'] = { status: 500, body: null }
    host.state.routes['GET /api/me/level'] = { status: 404, body: null }
    const user = await show({ status: 200, body: { card: { ...savedCard, avatar: 'steam' } } })
    const avatar = preview().querySelector('[data-card-avatar]') as HTMLElement
    expect(avatar.querySelector('img')?.getAttribute('src')).toBe('https://cdn.example/me.jpg')
    expect(document.body.innerHTML).not.toContain('url(https://cdn.example')
    expect(faceField('CLAN')).toBeUndefined()
    await user.click(screen.getByRole('button', { name: 'Đầu khủng long' }))
    expect(preview().querySelector('[data-card-avatar]')?.getAttribute('data-card-avatar')).toBe('initial')
  })

  it('shows a failed card load with its text and loads again on retry', async () => {
    const user = await show({ status: 500, body: null })
    await act(() => vi.advanceTimersByTimeAsync(13000))
    expect(screen.getByRole('alert').textContent).toContain('Không tải được dữ liệu. Không tải được thẻ hồ sơ')
    host.state.routes['GET /api/me/card'] = { status: 200, body: { card: savedCard } }
    await user.click(button('Thử lại'))
    await flush()
    expect(field('Team').value).toBe('Bầy Sông')
  })

  it('takes the name, species, sex and growth from the live player, and shows an unknown sex as unknown', async () => {
    await show()
    const { liveStore } = await import('../../stores/liveStore')
    await act(async () => host.live(player({ sex: 'X', primeObjectives: { sanctuary: true, migration: 2, patrol: 3 } })))
    expect(liveStore.get().me).not.toBeNull()
    const fromGame = screen.getByRole('region', { name: 'Từ game' })
    expect((within(fromGame).getByRole('textbox', { name: 'Tên' }) as HTMLInputElement).value).toBe('Rex Mẫu')
    expect((within(fromGame).getByRole('textbox', { name: 'Loài' }) as HTMLInputElement).value).toBe('Carnotaurus')
    expect((within(fromGame).getByRole('textbox', { name: 'Giới tính' }) as HTMLInputElement).value).toBe('—')
    expect((within(fromGame).getByRole('textbox', { name: 'Trưởng thành' }) as HTMLInputElement).value).toBe('80% · Prime 2/5')
    expect(faceField('GIỚI TÍNH')).toBe('—')
    expect(preview().querySelector('[data-card-name]')?.textContent).toBe('Rex Mẫu')
    await act(async () => host.live(player({ sex: 'F' })))
    expect(faceField('GIỚI TÍNH')).toBe('Cái')
  })

  it('shows the species picture of the dino played when the card asks for the dino', async () => {
    // A snapshot made by an earlier run, as the garage leaves it.
    const { shotStorage } = await import('../../dino/shotStorage')
    const { snapshotKey } = await import('../../dino/snapshots')
    const { paletteOf } = await import('../../dino/palettes')
    shotStorage.put(snapshotKey('Carnotaurus', paletteOf('Carnotaurus')), 'data:image/webp;base64,Q0FSTk8=')
    await show()
    await act(async () => host.live(player({})))
    const avatar = preview().querySelector('[data-card-avatar]') as HTMLElement
    expect(avatar.getAttribute('data-card-avatar')).toBe('species')
    expect(avatar.querySelector('img')?.getAttribute('src')).toBe('data:image/webp;base64,Q0FSTk8=')
    expect(avatar.textContent).toBe('')
  })

  it('is dirty only while the form differs from the saved card, and cancel restores it', async () => {
    const user = await show()
    await user.type(field('Team'), '!')
    expect(button('Lưu thẻ').disabled).toBe(false)
    await user.type(field('Team'), '{Backspace}')
    expect(button('Lưu thẻ').disabled).toBe(true)
    await user.clear(field('Ngày sinh'))
    await user.click(button('Huỷ'))
    expect(field('Ngày sinh').value).toBe('Mùa mưa')
    expect(button('Huỷ').disabled).toBe(true)
  })

  it('saves the card as typed, untrimmed, and keeps the form after a later reload', async () => {
    const user = await show()
    host.state.routes['PUT /api/me/card'] = { status: 200, body: {} }
    await user.clear(field('Tuyên ngôn'))
    await user.type(field('Tuyên ngôn'), ' Gầm lên ')
    expect(screen.getByText('9/60')).toBeTruthy()
    expect(preview().querySelector('[data-card-motto]')?.textContent).toBe('“Gầm lên”')
    await user.click(screen.getByRole('button', { name: 'Ảnh Steam' }))
    await user.click(button('Lưu thẻ'))
    await seeToast('Đã lưu thẻ')
    expect(host.state.sent.filter((s) => s.method === 'PUT')).toEqual([
      { method: 'PUT', path: '/api/me/card', body: { birth: 'Mùa mưa', team: 'Bầy Sông', motto: ' Gầm lên ', avatar: 'steam' } },
    ])
    expect(button('Lưu thẻ').disabled).toBe(true)
  })

  it.each([
    ['the reply error', { status: 400, body: { error: 'Tuyên ngôn tối đa 60 ký tự' } }, 'Tuyên ngôn tối đa 60 ký tự'],
    ['a fixed text', { status: 500, body: null }, 'Không lưu được thẻ'],
  ])('keeps the edit when saving fails, with %s', async (_, reply, text) => {
    const user = await show()
    host.state.routes['PUT /api/me/card'] = reply
    await user.type(field('Team'), ' mới')
    await user.click(button('Lưu thẻ'))
    await seeToast(text)
    expect(field('Team').value).toBe('Bầy Sông mới')
    expect(button('Lưu thẻ').disabled).toBe(false)
  })
})
