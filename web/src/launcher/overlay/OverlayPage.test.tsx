import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { toast } from 'sonner'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Settings, StatsSettings } from '../../ipc/types'
import { defaultSettings, installContractHost, removeFakeHost, type ContractHost } from '../../test/fakeHost'
import { installFakeCanvas } from '../../test/fakeCanvas'
import { Toaster } from '../../notices/toaster'
import { OverlayPage } from './OverlayPage'
import { forgetOverlayDefaults } from '../../settings/parts'

let host: ContractHost

function settingsWith(edit: (s: Settings) => void): Settings {
  const s = defaultSettings()
  edit(s)
  return s
}

beforeEach(() => {
  // The sliders measure their thumbs; the test DOM has no layout to observe.
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  )
  vi.stubGlobal('fetch', () => Promise.reject(new Error('offline')))
  installFakeCanvas()
  forgetOverlayDefaults()
})
afterEach(() => {
  toast.dismiss()
  cleanup()
  removeFakeHost()
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

/** What the next overridden command throws, for the failure cases. */
let failure: unknown

async function show(settings: Settings = settingsWith((s) => (s.overlay.hud.mode = 'custom')), overrides?: Record<string, unknown>) {
  vi.useFakeTimers({ shouldAdvanceTime: true })
  host = installContractHost({ state: { settings, auth: { loggedIn: true, user: null } }, overrides })
  render(
    <>
      <OverlayPage />
      <Toaster />
    </>,
  )
  await act(async () => {})
  return userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
}

/** Waits out the save delay; the host then holds what the page sent. */
const saved = async () => {
  await act(() => vi.advanceTimersByTimeAsync(400))
  return host.state.settings
}

const slider = (name: string) => screen.getByRole('slider', { name })
/** The value text a slider field shows beside its slider. */
const shown = (name: string) => slider(name).closest('.o-slider')!.nextElementSibling!.textContent
const section = (name: string) => screen.getByRole('region', { name })
const reset = (within_: HTMLElement) => within(within_).getByRole('button', { name: 'Về mặc định' })

describe('OverlayPage minimap zoom', () => {
  it('shows the stored 3 at the quarter step below it and keeps it while the slider stays', async () => {
    await show()
    expect(slider('Thu phóng minimap').getAttribute('aria-valuenow')).toBe('1.5')
    expect(shown('Thu phóng minimap')).toBe('×2,8')
    expect((await saved()).overlay.minimap.zoom).toBe(3)
  })

  it.each<[string, number, string]>([
    ['{ArrowRight}', 3.36, '×3,4'],
    ['{End}', 32, '×32'],
    ['{Home}', 1, '×1'],
  ])('stores what the slider gives: %s stores %d and shows %s', async (key, zoom, text) => {
    const u = await show()
    slider('Thu phóng minimap').focus()
    await u.keyboard(key)
    expect((await saved()).overlay.minimap.zoom).toBe(zoom)
    expect(shown('Thu phóng minimap')).toBe(text)
  })

  it('puts a damaged stored zoom at the nearest end of the slider', async () => {
    await show(settingsWith((s) => ((s.overlay.hud.mode = 'custom'), (s.overlay.minimap.zoom = 400))))
    expect(slider('Thu phóng minimap').getAttribute('aria-valuenow')).toBe('5')
    cleanup()
    await show(settingsWith((s) => ((s.overlay.hud.mode = 'custom'), (s.overlay.minimap.zoom = 0.2))))
    expect(slider('Thu phóng minimap').getAttribute('aria-valuenow')).toBe('0')
  })
})

describe('OverlayPage sections', () => {
  it('shows the minimap and stats editors only in the custom HUD mode', async () => {
    const u = await show(settingsWith((s) => (s.overlay.hud.mode = 'preset')))
    expect(screen.queryByRole('region', { name: 'Minimap' })).toBeNull()
    expect(screen.queryByRole('region', { name: 'Chỉ số' })).toBeNull()
    await u.click(screen.getByRole('button', { name: 'Tùy chỉnh' }))
    expect(section('Minimap')).toBeTruthy()
    expect(section('Chỉ số')).toBeTruthy()
    const after = await saved()
    expect(after.overlay.hud.mode).toBe('custom')
    expect(after.overlay.hud.preset).toBe('compass')
  })

  it('switches a section off and leaves its editor inert', async () => {
    const u = await show()
    await u.click(screen.getByRole('switch', { name: 'Bật Minimap' }))
    expect((await saved()).overlay.minimap.enabled).toBe(false)
    expect(section('Minimap').querySelector('[inert]')).not.toBeNull()
  })

  it('puts the chosen notice position in the hint', async () => {
    const u = await show()
    expect(screen.getByText('Trên trái · mọi thông báo trong game dùng chung chồng này')).toBeTruthy()
    await u.click(within(screen.getByRole('group', { name: 'Vị trí thông báo' })).getByRole('button', { name: 'Dưới giữa' }))
    expect(screen.getByText('Dưới giữa · mọi thông báo trong game dùng chung chồng này')).toBeTruthy()
    expect((await saved()).overlay.notifyAt).toBe('bottom-center')
  })

  it('asks the host for the edit mode and says when it cannot', async () => {
    const u = await show()
    await u.click(screen.getByRole('button', { name: 'Chỉnh trên màn game' }))
    expect(host.state.modes.edit).toBe(true)
    expect(await screen.findByText('Đang chỉnh overlay trên màn hình game')).toBeTruthy()

  })

  it.each([
    [{ code: 5 }, 'Chưa bật được chế độ chỉnh'],
    ['Overlay chưa sẵn sàng', 'Overlay chưa sẵn sàng'],
  ])('shows a refused edit mode (%j) as %j', async (error, text) => {
    failure = error
    const u = await show(undefined, {
      set_overlay_edit: () => {
        throw failure
      },
    })
    await u.click(screen.getByRole('button', { name: 'Chỉnh trên màn game' }))
    expect(await screen.findByText(text)).toBeTruthy()
  })
})

describe('OverlayPage on a desktop without X11', () => {
  it.each([
    [true, false],
    [false, true],
  ])('with the overlay available %s, says it needs X11/XWayland: %s', async (available, says) => {
    await show(undefined, { overlay_available: () => available })
    expect(screen.queryByText(/Overlay cần X11\/XWayland/) !== null).toBe(says)
    // The settings stay usable either way.
    expect(screen.getByRole('switch', { name: 'Hiện khi không mở game' })).toBeTruthy()
  })
})

describe('OverlayPage resets', () => {
  it('puts the minimap look back and keeps whether it shows and where', async () => {
    const u = await show(
      settingsWith((s) => {
        s.overlay.hud.mode = 'custom'
        s.overlay.minimap.enabled = false
        s.overlay.minimap.place = { anchor: 'bottom-left', offsetX: 5, offsetY: 6 }
      }),
    )
    const minimap = section('Minimap')
    expect(reset(minimap).hasAttribute('disabled')).toBe(true)
    await u.click(screen.getByRole('switch', { name: 'Bật Minimap' }))
    await u.click(within(minimap).getByRole('button', { name: 'Lục giác' }))
    await u.click(within(minimap).getByTitle('Ẩn Viền'))
    let s = await saved()
    expect([s.overlay.minimap.style, s.overlay.minimap.border]).toEqual(['hex', false])
    await u.click(screen.getByRole('switch', { name: 'Bật Minimap' }))
    await u.click(screen.getByRole('switch', { name: 'Bật Minimap' }))
    await u.click(reset(minimap))
    s = await saved()
    expect(s.overlay.minimap).toEqual({ ...defaultSettings().overlay.minimap, place: { anchor: 'bottom-left', offsetX: 5, offsetY: 6 } })
    expect(reset(minimap).hasAttribute('disabled')).toBe(true)
  })

  it('judges the stats reset by style, items and size only, and keeps the stats off the game HUD', async () => {
    const u = await show(settingsWith((s) => ((s.overlay.hud.mode = 'custom'), (s.overlay.stats.attach = false))))
    const stats = section('Chỉ số')
    // attach differs from its default (on), yet the look is the default one.
    expect(reset(stats).hasAttribute('disabled')).toBe(true)
    await u.click(within(stats).getByRole('button', { name: 'Gọn' }))
    await u.click(within(stats).getByTitle('Hiện Mutation'))
    let s = await saved()
    expect(s.overlay.stats.style).toBe('compact')
    expect(s.overlay.stats.items.mutations).toBe(true)
    await u.click(reset(stats))
    s = await saved()
    expect(s.overlay.stats.style).toBe('bars')
    expect(s.overlay.stats.items).toEqual(defaultSettings().overlay.stats.items)
    expect(s.overlay.stats.attach).toBe(false)
  })

  it('keeps every reset disabled while the defaults are unknown, and asks again on the next mount', async () => {
    failure = 'Không đọc được'
    await show(settingsWith((s) => ((s.overlay.hud.mode = 'custom'), (s.overlay.minimap.style = 'hex'))), {
      default_settings: () => {
        if (failure) throw failure
        return defaultSettings()
      },
    })
    expect(reset(section('Minimap')).hasAttribute('disabled')).toBe(true)
    // The page stays; the minimap editor mounts again when the section comes back.
    const u = userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
    failure = undefined
    await u.click(screen.getByRole('button', { name: 'Mẫu có sẵn' }))
    await u.click(screen.getByRole('button', { name: 'Tùy chỉnh' }))
    expect(reset(section('Minimap')).hasAttribute('disabled')).toBe(false)
    expect(host.calls.filter((c) => c.cmd === 'default_settings')).toHaveLength(2)
  })
})

describe('OverlayPage stats tiles', () => {
  it.each<[string, Partial<StatsSettings>]>([
    ['Thanh', { style: 'bars', attach: false }],
    ['Gọn', { style: 'compact', attach: false }],
    ['HUD game', { attach: true, attachStyle: 'numbers' }],
    ['Tổ ong', { attach: true, attachStyle: 'hex' }],
  ])('%s writes %j and is the only tile pressed', async (tile, written) => {
    const u = await show(
      settingsWith((s) => {
        s.overlay.hud.mode = 'custom'
        // Start from the look furthest from each: off the game HUD when a tile lays over it, and so on.
        Object.assign(s.overlay.stats, written.attach ? { attach: false, style: 'compact' } : { attach: true, attachStyle: 'hex', style: written.style === 'bars' ? 'compact' : 'bars' })
      }),
    )
    const stats = section('Chỉ số')
    await u.click(within(stats).getByRole('button', { name: tile }))
    expect((await saved()).overlay.stats).toMatchObject(written)
    const pressed = ['Thanh', 'Gọn', 'HUD game', 'Tổ ong'].filter((n) => within(stats).getByRole('button', { name: n }).getAttribute('aria-pressed') === 'true')
    expect(pressed).toEqual([tile])
    expect(within(stats).queryByText(/Cỡ theo HUD game\./) !== null).toBe(written.attach === true)
  })

  it('stores the stats size on the 0.05 grid', async () => {
    await show(settingsWith((s) => ((s.overlay.hud.mode = 'custom'), (s.overlay.stats.attach = false), (s.overlay.stats.scale = 1))))
    slider('Cỡ HUD chỉ số').focus()
    fireEvent.keyDown(slider('Cỡ HUD chỉ số'), { key: 'ArrowRight' })
    fireEvent.keyDown(slider('Cỡ HUD chỉ số'), { key: 'ArrowRight' })
    fireEvent.keyDown(slider('Cỡ HUD chỉ số'), { key: 'ArrowRight' })
    expect((await saved()).overlay.stats.scale).toBe(1.15)
  })
})

describe('OverlayPage hotkeys', () => {
  /** The key field of the row labelled `label`. */
  const capture = (label: string) => screen.getByText(label).parentElement!.parentElement!.querySelector('button')!
  const press = (code: string, mods: { ctrlKey?: boolean; altKey?: boolean; shiftKey?: boolean } = {}) =>
    act(() => {
      fireEvent.keyDown(window, { code, ...mods })
    })

  it.each([
    ['push-to-talk', 'Bản đồ lớn', 'KeyT', {}, 'T đang dùng cho "Phím nhấn để nói", chọn phím khác'],
    ['another overlay action', 'Phóng to minimap', 'F8', {}, 'F8 đang dùng cho "Menu overlay trong game", chọn phím khác'],
    ['a combination', 'Mở thẻ vừa nhận', 'KeyO', { ctrlKey: true, shiftKey: true }, 'Ctrl+Shift+O đang dùng cho "Chỉnh overlay", chọn phím khác'],
  ])('refuses a key that %s holds, says so and keeps the old key', async (_, row, code, mods, text) => {
    const u = await show()
    const before = structuredClone(host.state.settings.hotkeys)
    await u.click(capture(row))
    await press(code, mods)
    expect(await screen.findByText(text)).toBeTruthy()
    expect((await saved()).hotkeys).toEqual(before)
    expect(host.calls.some((c) => c.cmd === 'save_settings')).toBe(false)
  })

  it("takes a free key, and the row's own key again, as no conflict", async () => {
    const u = await show()
    await u.click(capture('Bản đồ lớn'))
    await press('KeyN', { altKey: true })
    expect((await saved()).hotkeys.bigMap).toBe('Alt+N')
    await u.click(capture('Bản đồ lớn'))
    await press('KeyN', { altKey: true })
    await saved()
    expect(host.state.settings.hotkeys.bigMap).toBe('Alt+N')
    expect(screen.queryByText(/đang dùng cho/)).toBeNull()
  })

  it('resets the eight keys to their defaults and leaves push-to-talk', async () => {
    const u = await show(
      settingsWith((s) => {
        s.hotkeys.ptt = 'LAlt'
      }),
    )
    const button = screen.getByRole('button', { name: 'Đặt lại mặc định' })
    expect(button.hasAttribute('disabled')).toBe(true)
    expect(screen.getByText('F8 · F9 · Ctrl+Shift+O · M · Alt+= · Alt+- · F6 · F7')).toBeTruthy()
    await u.click(capture('Chia sẻ thẻ hồ sơ cho người gần'))
    await press('F10')
    await u.click(capture('Menu overlay trong game'))
    await press('F11')
    expect(button.hasAttribute('disabled')).toBe(false)
    await u.click(button)
    expect(await screen.findByText('Đã đặt lại phím tắt mặc định')).toBeTruthy()
    const after = await saved()
    expect(after.hotkeys).toEqual({ ...defaultSettings().hotkeys, ptt: 'LAlt' })
  })

  it('resets also when push-to-talk sits on one of the defaults: the host takes any keys', async () => {
    const u = await show(
      settingsWith((s) => {
        s.hotkeys.bigMap = 'K'
        s.hotkeys.ptt = 'M'
      }),
    )
    await u.click(screen.getByRole('button', { name: 'Đặt lại mặc định' }))
    expect(await screen.findByText('Đã đặt lại phím tắt mặc định')).toBeTruthy()
    expect((await saved()).hotkeys).toEqual({ ...defaultSettings().hotkeys, ptt: 'M' })
  })
})

describe('OverlayPage HUD chooser', () => {
  const preset = settingsWith((s) => (s.overlay.hud.mode = 'preset'))
  const card = (name: string) => within(screen.getByRole('radiogroup', { name: 'Mẫu HUD' })).getByRole('radio', { name })

  it.each([
    ['La bàn', true, false],
    ['La bàn gọn', false, true],
    ['Bảng thanh', true, false],
    ['La bàn vòng cung', true, true],
  ])('%s offers the side swap: %s, hiding the strip: %s', async (name, flip, info) => {
    const u = await show(preset)
    await u.click(card(name))
    expect(card(name).getAttribute('aria-checked')).toBe('true')
    expect(screen.getByRole('slider', { name: `Cỡ ${name}` })).toBeTruthy()
    expect(screen.queryByRole('switch', { name: 'Tự đổi bên' }) !== null).toBe(flip)
    expect(screen.queryByRole('switch', { name: 'Ẩn thông tin' }) !== null).toBe(info)
  })

  it('says there is nothing to swap while the strip of a preset that has one is hidden', async () => {
    const u = await show(
      settingsWith((s) => {
        s.overlay.hud.mode = 'preset'
        s.overlay.hud.preset = 'arcRings'
      }),
    )
    expect(screen.getByText('Đặt khối ở nửa phải thì chỉ số chuyển sang trái map')).toBeTruthy()
    await u.click(screen.getByRole('switch', { name: 'Ẩn thông tin' }))
    expect(screen.getByText('Đang ẩn thông tin nên chưa có gì để đổi bên')).toBeTruthy()
    expect((await saved()).overlay.hud.hideInfo).toBe(true)
  })

  it("scales only the chosen preset, on the 0.05 grid, and keeps preset and sizes across mode changes", async () => {
    const u = await show(preset)
    await u.click(card('Bảng thanh'))
    const size = screen.getByRole('slider', { name: 'Cỡ Bảng thanh' })
    size.focus()
    fireEvent.keyDown(size, { key: 'ArrowLeft' })
    fireEvent.keyDown(size, { key: 'ArrowLeft' })
    await u.click(screen.getByRole('button', { name: 'Tùy chỉnh' }))
    await u.click(screen.getByRole('button', { name: 'Mẫu có sẵn' }))
    const hud = (await saved()).overlay.hud
    expect(hud).toMatchObject({ mode: 'preset', preset: 'bars', scale: { compass: 1, compassArc: 1, bars: 0.9, arcRings: 1 } })
    expect(card('Bảng thanh').getAttribute('aria-checked')).toBe('true')
  })

  it('chooses no card and shows no settings for a preset it does not know', async () => {
    await show(
      settingsWith((s) => {
        s.overlay.hud.mode = 'preset'
        s.overlay.hud.preset = 'radar'
      }),
    )
    expect(screen.queryByRole('radio', { checked: true })).toBeNull()
    expect(screen.queryByRole('slider', { name: /^Cỡ (La bàn|Bảng)/ })).toBeNull()
    expect(screen.queryByRole('switch', { name: 'Tự đổi bên' })).toBeNull()
  })
})

describe('OverlayPage stats preview', () => {
  it('shows the sample player while the stats have their own card, and says when every item is off', async () => {
    const none = { dino: false, health: false, stamina: false, hunger: false, thirst: false, bone: false, injury: false, mutations: false }
    const u = await show(
      settingsWith((s) => {
        s.overlay.hud.mode = 'custom'
        s.overlay.stats.attach = false
        s.overlay.stats.items = { ...none, dino: true }
      }),
    )
    const stats = section('Chỉ số')
    expect(within(stats).getByText('Xem trước')).toBeTruthy()
    expect(within(stats).getByText('Tyrannosaurus')).toBeTruthy()
    await u.click(within(stats).getByTitle('Ẩn Loài'))
    expect(within(stats).getByText('Chưa bật chỉ số nào')).toBeTruthy()
    await u.click(within(stats).getByRole('button', { name: 'HUD game' }))
    expect(within(stats).queryByText('Xem trước')).toBeNull()
  })
})
