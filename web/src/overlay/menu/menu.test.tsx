import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { defaultSettings, installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../../test/fakeHost'
import type { KillMessage } from '../../ipc/live.gen'
import { mergeKills } from './KillList'
import { minimapHint, statsHint } from './HudPanel'
import { voiceModeLine } from './VoicePanel'
import { autoPosition, clampPanel, detailFrame, PANELS_KEY, readPanelState, writePanelState, type BlockEdges } from './panels'

describe('stored panel state', () => {
  it.each([
    ['nothing stored', null, { mode: 'detail', open: [], pinned: [], slots: [null] }],
    ['unreadable', '{oops', { mode: 'detail', open: [] }],
    ['an older state without its version opens in detail', '{"mode":"simple","open":["kills"]}', { mode: 'detail', open: ['kills'] }],
    [
      'unknown ids dropped, only pinnable pins kept',
      '{"modeV":2,"mode":"simple","open":["kills","x","dino"],"pinned":["dino","kills"],"slots":["nope"],"pos":{"kills":{"x":5,"y":9},"x":{"x":1,"y":1}}}',
      { mode: 'simple', open: ['kills', 'dino'], pinned: ['kills'], slots: [null], pos: { kills: { x: 5, y: 9 } } },
    ],
  ])('%s', (_name, text, expected) => {
    expect(readPanelState(text)).toMatchObject(expected)
  })

  it('reads back what it writes', () => {
    const state = readPanelState('{"modeV":2,"mode":"simple","open":["voice"],"pinned":["voice"],"moved":["voice"],"pos":{"voice":{"x":40,"y":90}},"slots":["dino"]}')
    expect(readPanelState(writePanelState(state))).toEqual(state)
  })
})

describe('panel places', () => {
  it('fills the first column from the top down before the second, keeping 16 px apart', () => {
    expect(autoPosition(4, 300, [], 1280, 800)).toEqual({ x: 16, y: 84 })
    const first = { x: 16, y: 84, w: 500, h: 300 }
    expect(autoPosition(4, 300, [first], 1280, 800)).toEqual({ x: 16, y: 400 })
    const second = { x: 16, y: 400, w: 500, h: 300 }
    expect(autoPosition(4, 300, [first, second], 1280, 800)).toEqual({ x: 532, y: 84 })
    // Nowhere fits: a staggered place by the panel's index.
    const wall = { x: 0, y: 0, w: 1280, h: 800 }
    expect(autoPosition(4, 300, [wall], 1280, 800)).toEqual({ x: 192, y: 256 })
  })

  it('keeps a panel in the window, the top-left bound winning in a small one', () => {
    expect(clampPanel({ x: 5000, y: 5000 }, 1280, 800)).toEqual({ x: 772, y: 744 })
    expect(clampPanel({ x: -50, y: 0 }, 1280, 800)).toEqual({ x: 8, y: 84 })
    expect(clampPanel({ x: 300, y: 300 }, 400, 100)).toEqual({ x: 8, y: 84 })
  })
})

describe('the detail frame beside the blocks', () => {
  // 1280 x 720: the 240 px minimap 24 px from the right edge spans x 1016..1256, y 24..264.
  const at = (left: number, right: number, top = 24, bottom = 264) => ({ left, right, top, bottom })
  it.each<[string, number, BlockEdges[], number, number]>([
    ['at full width with nothing beside it', 1280, [], 760, 260],
    ['narrowed to keep 14 px from the minimap in the corner', 1280, [at(1016, 1256)], 724, 278],
    ['a block on the left narrows it the same way', 1280, [at(24, 264)], 724, 278],
    ['a block across the middle is out of its reach', 1280, [at(500, 800, 24, 24)], 760, 260],
    ['never below its narrowest: a block too near the middle is left', 1280, [at(900, 1100, 24, 24)], 760, 260],
    ['a wide window leaves room anyway', 1920, [at(1656, 1896)], 760, 580],
  ])('%s', (_, width, beside, w, x) => {
    const frame = detailFrame(width, 720, 400, beside)
    expect([frame.w, frame.x]).toEqual([w, x])
  })

  // A game in a half-screen tile, 800 x 1000: the minimap drawn below the open bar spans
  // x 536..776, y 84..324; the frame is too wide to keep beside it.
  const minimap = at(536, 776, 84, 324)
  it.each<[string, number, BlockEdges[], [number, number, number, number]]>([
    ['a short panel stands below the minimap', 400, [minimap], [24, 338, 752, 400]],
    ['a tall one as well, as tall as the room down to the edge', 800, [minimap], [24, 338, 752, 638]],
    ['between the minimap and a block at the bottom', 400, [minimap, at(526, 776, 700, 976)], [24, 338, 752, 348]],
    ['a block in the lower half it would reach: it stands above it', 400, [at(526, 776, 700, 976)], [24, 286, 752, 400]],
    ['too little room between them: it stays centred over them', 400, [minimap, at(526, 776, 500, 976)], [24, 300, 752, 400]],
  ])('%s', (_, measured, beside, box) => {
    const frame = detailFrame(800, 1000, measured, beside)
    expect([frame.x, frame.y, frame.w, frame.h]).toEqual(box)
  })
})

describe('voice panel, mini form', () => {
  it.each([
    [{ deafened: true, muted: true }, 'Đang tắt loa và micro'],
    [{ muted: true }, 'Đang tắt micro'],
    [{ mode: 'vad' }, 'Tự nhận giọng'],
    [{ mode: 'ptt' }, 'Giữ T để nói'],
  ])('%o reads %s', (voice, line) => {
    const s = defaultSettings()
    Object.assign(s.voice, { muted: false, deafened: false }, voice)
    expect(voiceModeLine(s)).toBe(line)
  })
})

describe('HUD panel hints', () => {
  it('names the minimap and the stats card as they are set', () => {
    const o = defaultSettings().overlay
    expect(minimapHint({ ...o.minimap, enabled: true, style: 'compass', size: 220 })).toBe('Bật · La bàn · 220px')
    expect(statsHint({ ...o.stats, enabled: true, attach: true, attachStyle: 'hex' })).toBe('Bật · Tổ ong')
    expect(statsHint({ ...o.stats, enabled: false, attach: false, style: 'compact', scale: 1.25 })).toBe('Tắt · Gọn · 125%')
  })
})

describe('kill list', () => {
  it('keeps one entry per id, the live one first, newest first', () => {
    // Shorter than the host's record: only what the list reads.
    const live = [{ type: 'kill', id: 'a', t: 30, at: 0, cause: 'fall', victim: { name: 'live' } }] as unknown as KillMessage[]
    const loaded = [
      { id: 'a', t: 30, cause: 'fall', victim: { kind: 'player', name: 'old' } },
      { id: 'b', t: 50, cause: 'ai', victim: { kind: 'player' } },
      { id: 'c', t: 10, cause: 'ai', victim: { kind: 'player' } },
    ]
    const rows = mergeKills(live, loaded, 2)
    expect(rows.map((r) => r.id)).toEqual(['b', 'a'])
    expect(rows[1].victim).toEqual({ name: 'live' })
  })
})

beforeAll(() => {
  Element.prototype.setPointerCapture ??= () => {}
  Element.prototype.releasePointerCapture ??= () => {}
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver
})

beforeEach(() => {
  vi.resetModules()
  localStorage.clear()
})

afterEach(() => {
  cleanup()
  removeFakeHost()
})

const flush = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve()
  })

async function startMenu(shown = false): Promise<ContractHost> {
  const settings = defaultSettings()
  settings.hotkeys.menu = 'F4'
  const host = installContractHost({
    label: 'overlay',
    state: {
      auth: { loggedIn: true, user: sampleUser },
      settings,
      overlayShown: shown,
      kills: [{ type: 'kill', id: 'k1', t: Date.now(), cause: 'fall', killer: null, victim: { kind: 'player', name: 'Lan' } }],
    },
  })
  const { OverlayRoot } = await import('../OverlayRoot')
  const { GameMenu } = await import('./GameMenu')
  render(<OverlayRoot menu={(p) => <GameMenu {...p} />} />)
  await flush()
  await flush()
  await act(async () => host.invoke('set_overlay_menu', { on: true }))
  return host
}

// Each case loads the overlay's modules afresh (a few seconds alone, several times that on a busy
// machine).
describe('the in-game menu', { timeout: 40_000 }, () => {
  it('names the bound menu key on its close button and closes the menu', async () => {
    const host = await startMenu()
    const bar = screen.getByRole('navigation', { name: 'Menu overlay' })
    const buttons = [...bar.querySelectorAll('button[aria-label]')].map((b) => b.getAttribute('aria-label'))
    expect(buttons).toEqual(['Bản đồ', 'Khủng long của tôi', 'HUD', 'Garage', 'Chỉnh skin', 'Kill feed', 'Voice', 'Hiển thị', 'Báo lỗi', 'Đóng menu'])
    const close = screen.getByRole('button', { name: 'Đóng menu' })
    expect(close.getAttribute('title')).toBe('Đóng menu (F4 / Esc)')
    await act(async () => fireEvent.click(close))
    expect(host.state.modes.menu).toBe(false)
  })

  it('shows one panel in detail mode and remembers it', async () => {
    await startMenu()
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Kill feed' })))
    await flush()
    const panel = document.querySelector('[data-menu-panel="kills"]')!
    expect(panel.getAttribute('data-shown')).toBe('true')
    expect(panel.textContent).toContain('Thời gian')
    expect(panel.textContent).toContain('Lan')
    expect(JSON.parse(localStorage.getItem(PANELS_KEY)!)).toMatchObject({ modeV: 2, mode: 'detail', slots: ['kills'] })
  })

  // Each case: the stored layout, the panel open before the map, the panel clicked over the map.
  it.each([
    ['detail, another panel in the frame', 'detail', 'voice', 'kills'],
    ['detail, the panel already in the frame stays there', 'detail', 'kills', 'kills'],
    ['simple, a closed panel opens', 'simple', null, 'kills'],
    ['simple, an open panel stays open', 'simple', 'kills', 'kills'],
  ])('a panel button over the open big map closes the map and shows that panel: %s', async (_name, mode, before, clicked) => {
    const open = mode === 'simple' && before ? [before] : []
    const slots = mode === 'detail' && before ? [before] : [null]
    localStorage.setItem(PANELS_KEY, JSON.stringify({ modeV: 2, mode, open, pinned: [], moved: [], pos: {}, slots }))
    const host = await startMenu(true)
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Bản đồ' })))
    expect(host.state.modes.bigmap).toBe(true)
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Kill feed' })))
    await flush()
    expect(host.state.modes).toMatchObject({ bigmap: false, menu: true })
    await waitFor(() => expect(document.querySelector(`[data-menu-panel="${clicked}"]`)?.getAttribute('data-shown')).toBe('true'))
    const stored = JSON.parse(localStorage.getItem(PANELS_KEY)!)
    if (mode === 'detail') expect(stored.slots).toEqual([clicked])
    else expect(stored.open).toEqual([clicked])
  })

  it('keeps a pinned panel in mini form over the game after the menu closes, letting clicks through', async () => {
    localStorage.setItem(PANELS_KEY, JSON.stringify({ modeV: 2, mode: 'simple', open: [], pinned: [], moved: [], pos: {}, slots: [null] }))
    const host = await startMenu()
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Kill feed' })))
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Ghim Kill feed' })))
    expect(screen.getByLabelText('đã ghim')).toBeTruthy()
    await act(async () => host.invoke('set_overlay_menu', { on: false }))
    const panel = () => document.querySelector<HTMLElement>('[data-menu-panel="kills"]')
    // Out of the game the blocks are off, and the pinned panel with them.
    expect(panel()?.getAttribute('data-shown') ?? 'false').toBe('false')
    await act(async () =>
      host.live({ type: 'player', t: 1, steamId: sampleUser.steamId, online: true, pos: { x: 0, y: 0, z: 0, yaw: 0, nx: 0.5, ny: 0.5 }, vitals: {}, dino: {} }),
    )
    expect(panel()!.getAttribute('data-shown')).toBe('true')
    expect(panel()!.style.pointerEvents).toBe('none')
    expect(screen.queryByRole('button', { name: 'Đóng Kill feed' })).toBeNull()
    expect(JSON.parse(localStorage.getItem(PANELS_KEY)!)).toMatchObject({ open: ['kills'], pinned: ['kills'] })
  })

  it('switches the floating kill feed on from the display panel and shows sample notices', async () => {
    const host = await startMenu()
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Hiển thị' })))
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Kill feed nổi/ })))
    expect(screen.getAllByRole('button', { name: /Kéo vị trí/, hidden: true })[0].hasAttribute('disabled')).toBe(true)
    await act(async () => fireEvent.click(screen.getByRole('switch', { name: 'Hiện kill feed nổi' })))
    await act(() => new Promise((r) => setTimeout(r, 350)))
    expect(host.state.settings.overlay.kills).toBe(true)
    await act(async () => fireEvent.click(screen.getAllByRole('button', { name: /^Thông báo/ })[0]))
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Xem thử' })))
    await waitFor(() => {
      const toasts = [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent ?? '')
      expect(toasts.some((t) => t.includes('Vùng khủng long AI mới: Delta · còn 25 phút'))).toBe(true)
      expect(toasts.some((t) => t.includes('Đã hoàn Allosaurus') && t.includes('Kẹt địa hình ở Cầu Đá'))).toBe(true)
    })
  })

  it("writes a captured hotkey as it comes, also one another action holds: the menu does not warn", async () => {
    const host = await startMenu()
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Hiển thị' })))
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /^Phím tắt/ })))
    const row = screen.getByText('Bản đồ lớn').parentElement!.parentElement!
    await act(async () => fireEvent.click(row.querySelector('button')!))
    await act(async () => fireEvent.keyDown(window, { code: 'KeyT' }))
    await waitFor(() => expect(host.state.settings.hotkeys.bigMap).toBe('T'))
    expect(host.state.settings.hotkeys.ptt).toBe('T')
    expect(document.body.textContent).not.toContain('đang dùng cho')
  })

  it('places the minimap from the HUD panel: edit mode on, the menu away, and back after', async () => {
    const host = await startMenu()
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'HUD' })))
    await flush()
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /^Minimap/ })))
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Kéo minimap để đặt', hidden: true })))
    await flush()
    expect(host.state.modes).toMatchObject({ edit: true, menu: false })
    await act(async () => host.invoke('set_overlay_edit', { on: false }))
    expect(host.state.modes.menu).toBe(true)
  })

  it("previews the stats block only while it is one: laid over the game's HUD there is no block to show", async () => {
    await startMenu()
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'HUD' })))
    await flush()
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /^Chỉ số/ })))
    const panel = () => document.querySelector('[data-menu-panel="hud"]')!
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Thanh' })))
    expect(panel().textContent).toContain('Xem trước')
    for (const look of ['HUD game', 'Tổ ong']) {
      await act(async () => fireEvent.click(screen.getByRole('button', { name: look })))
      expect(panel().textContent, look).not.toContain('Xem trước')
    }
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Gọn' })))
    expect(panel().textContent).toContain('Xem trước')
  })
})
