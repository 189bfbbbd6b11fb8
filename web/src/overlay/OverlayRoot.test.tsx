import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { defaultSettings, installContractHost, removeFakeHost, sampleUser, type ContractHost } from '../test/fakeHost'

beforeAll(() => {
  Element.prototype.setPointerCapture ??= () => {}
  Element.prototype.releasePointerCapture ??= () => {}
  Element.prototype.hasPointerCapture ??= () => false
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver
})

// The live, settings and toast stores live as long as a page: every test gets fresh ones.
beforeEach(() => {
  vi.resetModules()
  sessionStorage.clear()
})

afterEach(async () => {
  cleanup()
  // The toast library's store is not loaded afresh with the page's modules: what a case left
  // standing (a request's card stays until answered) would show in the next.
  ;(await import('sonner')).toast.dismiss()
  removeFakeHost()
  vi.useRealTimers()
})

// Replies travel through a few promise turns before a toast shows.
const flush = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve()
  })

/** Texts of the toasts standing (a dismissed toast stays a moment to fade out). */
const standing = () => [...document.querySelectorAll('[data-sonner-toast]:not([data-removed="true"])')].map((t) => t.textContent ?? '')
// The toaster lets a dismissed toast go on the next animation frame.
const frame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())))
const toastWith = (text: string) => standing().some((t) => t.includes(text))
/** Waits, on a loaded machine, until a toast with `text` stands or is gone. */
const expectToast = (text: string, stands = true) => waitFor(() => expect(toastWith(text)).toBe(stands), { timeout: 3000 })

type State = NonNullable<Parameters<typeof installContractHost>[0]>['state']

async function start(state: State = {}, withMenu = false) {
  const host = installContractHost({ label: 'overlay', state })
  await mount(withMenu)
  return host
}

/** Loads the overlay page into the installed host. */
async function mount(withMenu = false) {
  const { OverlayRoot } = await import('./OverlayRoot')
  render(
    <OverlayRoot
      menu={withMenu ? ({ onPlace }) => <button onClick={() => onPlace('stats')}>Đặt khối chỉ số</button> : undefined}
    />,
  )
  await flush()
  await flush()
}

const signedIn = { loggedIn: true, user: sampleUser }
const sent = (host: ContractHost, cmd: string) => host.calls.filter((c) => c.cmd === cmd).map((c) => c.args)
const layer = () => document.querySelector('[data-overlay-layer]') as HTMLElement
const emit = (host: ContractHost, event: string, payload: unknown) => act(async () => host.emit(event, payload))

function click(target: Element, dx = 0) {
  fireEvent.pointerDown(target, { button: 0, clientX: 10, clientY: 10 })
  fireEvent.pointerUp(target, { button: 0, clientX: 10 + dx, clientY: 10 })
}

describe('modes and the background', () => {
  it('takes clicks only in a mode, and a background click ends the highest mode first', async () => {
    const host = await start({ auth: signedIn })
    expect(layer().className).toContain('pointer-events-none')
    await act(async () => {
      await host.invoke('set_overlay_menu', { on: true })
      await host.invoke('set_overlay_edit', { on: true })
    })
    expect(layer().className).toContain('pointer-events-auto')
    await act(async () => click(layer()))
    expect(host.state.modes).toMatchObject({ edit: false, menu: true })
    await act(async () => click(layer(), 5))
    expect(host.state.modes.menu).toBe(true) // a drag
    const panel = document.createElement('div')
    layer().append(panel)
    await act(async () => click(panel))
    expect(host.state.modes.menu).toBe(true) // not the background
    await act(async () => click(layer()))
    expect(host.state.modes.menu).toBe(false)
    expect(layer().className).toContain('pointer-events-none')
  })

  it('reports whether a text field has the focus', async () => {
    const host = await start()
    const input = document.createElement('input')
    layer().append(input)
    await act(async () => input.focus())
    expect(host.state.typing).toBe(true)
    await act(async () => {
      input.blur()
      await new Promise((r) => setTimeout(r, 0))
    })
    expect(host.state.typing).toBe(false)
  })

  it('a placement that gets no edit mode (signed out) is over, so leaving edit later does not reopen the menu', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] })
    const host = await start({}, true)
    await act(async () => fireEvent.click(screen.getByText('Đặt khối chỉ số')))
    expect(sent(host, 'set_overlay_edit')).toEqual([{ on: true }])
    await act(async () => vi.advanceTimersByTime(1100))
    await emit(host, 'overlay://edit', true)
    await emit(host, 'overlay://edit', false)
    expect(sent(host, 'set_overlay_menu')).not.toContainEqual({ on: true })
  })

  it('a placement that ends goes back to the menu', async () => {
    const host = await start({ auth: signedIn }, true)
    await act(async () => host.invoke('set_overlay_menu', { on: true }))
    await act(async () => fireEvent.click(screen.getByText('Đặt khối chỉ số')))
    expect(host.state.modes).toMatchObject({ edit: true, menu: false })
    expect(screen.getByText('Kéo khối chỉ số để đặt; bấm nền hoặc Esc để xong')).toBeTruthy()
    await act(async () => host.invoke('set_overlay_edit', { on: false }))
    expect(host.state.modes.menu).toBe(true)
  })
})

const request = (id: unknown) => ({ type: 'friend-request', t: 1, id, from: { name: 'Minh Châu', avatar: null }, via: 'code' })

describe('friend requests', () => {
  it.each([
    ['accepted', 200, false],
    ['not found by the service', 404, true],
    ['refused by the service', 500, true],
  ])('a request %s from its toast: toast stays = %s', async (_name, status, stays) => {
    const host = await start({ auth: signedIn, routes: { 'POST /api/friends/fr-7/accept': { status, body: {} } } })
    await act(async () => host.live(request('fr-7')))
    await expectToast('Minh Châu muốn kết bạn')
    expect(screen.getByText('Từ mã kết bạn')).toBeTruthy()
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Chấp nhận/ })))
    await flush()
    expect(host.state.sent.map((r) => r.path)).toContain('/api/friends/fr-7/accept')
    await frame()
    await expectToast('Minh Châu muốn kết bạn', stays)
    if (stays) await expectToast('Không xử lý được lời mời')
  })

  it('a request answered here stays answered when the service sends it again, also to a page loaded again', async () => {
    const host = await start({ auth: signedIn, routes: { 'POST /api/friends/fr-1/accept': { status: 200, body: {} } } })
    await act(async () => host.live({ ...request('fr-1'), from: { name: 'A' } }))
    await expectToast('A muốn kết bạn')
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Chấp nhận/ })))
    await expectToast('A muốn kết bạn', false)
    // Ten newer requests push it out of the live list; then the service sends it again.
    await act(async () => {
      for (let i = 2; i <= 11; i++) host.live({ ...request(`fr-${i}`), from: { name: `P${i}` } })
      host.live({ ...request('fr-1'), from: { name: 'A' } })
    })
    await expectToast('P11 muốn kết bạn')
    await frame()
    expect(toastWith('A muốn kết bạn')).toBe(false)

    // The host loads the page again (a new web process): what was answered is still answered.
    cleanup()
    vi.resetModules()
    await mount()
    await act(async () => host.live({ ...request('fr-1'), from: { name: 'A' } }))
    await act(async () => host.live({ ...request('fr-12'), from: { name: 'P12' } }))
    await expectToast('P12 muốn kết bạn')
    expect(toastWith('A muốn kết bạn')).toBe(false)
  })

  it('shows a request sent twice, or by its number and its text, as one card', async () => {
    const host = await start({ auth: signedIn })
    await act(async () => {
      host.live(request(42))
      host.live(request('42'))
      host.live(request(42))
    })
    await expectToast('Minh Châu muốn kết bạn')
    expect(standing().filter((t) => t.includes('Minh Châu muốn kết bạn'))).toHaveLength(1)
  })
})

describe('shared cards', () => {
  const card = (shareId: string, name: string) => ({
    type: 'card',
    t: 1000,
    shareId,
    expiresAt: 61000,
    distanceM: 12.4,
    from: { name, class: 'Stegosaurus', growth: 0.5 },
    card: { birth: '', team: '', motto: '', avatar: 'steam' },
  })

  it('opens with its key, cycles, and over the menu the first Escape closes the card, the next the menu', async () => {
    const host = await start({ auth: signedIn })
    await act(async () => {
      host.live(card('s1', 'Lan'))
      host.live(card('s2', 'Bảo'))
    })
    await expectToast('Bảo chia sẻ thẻ')
    const viewer = () => screen.queryByRole('dialog', { name: 'Thẻ hồ sơ được chia sẻ' })
    await emit(host, 'overlay://hotkey', 'cardOpen')
    expect(screen.getByRole('img', { name: 'Thẻ hồ sơ của Bảo' })).toBeTruthy()
    await emit(host, 'overlay://hotkey', 'cardOpen')
    expect(screen.getByRole('img', { name: 'Thẻ hồ sơ của Lan' })).toBeTruthy()
    await act(async () => host.invoke('set_overlay_menu', { on: true }))
    expect(host.state.escapeClaimed).toBe(true)
    await act(async () => host.pressEscape())
    expect(viewer()).toBeNull()
    expect(host.state.modes.menu).toBe(true)
    expect(host.state.escapeClaimed).toBe(false)
    await act(async () => host.pressEscape())
    expect(host.state.modes.menu).toBe(false)
  })

  it('answers the share key from its cooldown without asking twice', async () => {
    const host = await start({
      auth: signedIn,
      routes: { 'POST /api/me/card/share': { status: 200, body: { sent: 3 } } },
    })
    await act(async () => host.live({ type: 'player', t: 1, steamId: '1', online: true, pos: { x: 0, y: 0, z: 0, yaw: 0, nx: 0.5, ny: 0.5 }, vitals: {}, dino: {} }))
    await emit(host, 'overlay://hotkey', 'cardShare')
    await flush()
    await expectToast('Đã gửi thẻ cho 3 người')
    await emit(host, 'overlay://hotkey', 'cardShare')
    await waitFor(() => expect(standing().some((t) => /Chờ (60|59)s nữa để chia sẻ lại/.test(t))).toBe(true))
    expect(host.state.sent.filter((r) => r.path === '/api/me/card/share')).toHaveLength(1)
  })
})

describe('over the game', () => {
  it('shows fresh kills, the restart banner and the battle banner from the live feed', async () => {
    const settings = defaultSettings()
    settings.overlay.kills = true
    const host = await start({ auth: signedIn, settings })
    const now = Date.now()
    await act(async () => {
      host.live({ type: 'kill', id: 'k1', t: now, cause: 'fall', killer: { kind: 'env' }, victim: { kind: 'player', name: 'Lan' }, battle: 'b' })
      host.live({ type: 'server', t: now, name: 'S', online: 1, maxPlayers: 2, map: 'G', reachable: true, restart: { at: now + 200000, kind: 'admin' } })
      host.live({ type: 'battle', t: now, id: 'b', phase: 'summon', summonAt: now + 9000, teams: [] })
    })
    const feed = screen.getByLabelText('Kill feed')
    expect(feed.textContent).toBe('Té ngãLantrong đấu trường')
    const banner = screen.getByRole('alert')
    expect(banner.textContent).toMatch(/^Admin khởi động lại server sau 3:(19|20|21) · khủng long được lưu$/)
    expect(banner.className).toContain('text-amber')
    expect(screen.getByText('Vào đấu trường Battle sau')).toBeTruthy()
  })
})

// A name may hold bidirectional controls (U+202E turns what follows it around): each name the
// overlay shows beside other text stands in its own isolate, so nothing after it turns.
describe('names isolated from the text around them', () => {
  const rlo = '\u202E'
  it.each([
    ['a kill feed killer and victim', 'kill'],
    ['a friend request', 'friend-request'],
    ['a shared card', 'card'],
  ])('%s', async (_name, kind) => {
    const settings = defaultSettings()
    settings.overlay.kills = true
    const host = await start({ auth: signedIn, settings })
    const now = Date.now()
    const evil = `${rlo}Kẻ lạ`
    await act(async () => {
      if (kind === 'kill') {
        host.live({ type: 'kill', id: 'k1', t: now, cause: 'bite', killer: { kind: 'player', name: evil }, victim: { kind: 'player', name: `${rlo}Lan` } })
      } else if (kind === 'friend-request') {
        host.live({ ...request('fr-9'), from: { name: evil, avatar: null } })
      } else {
        host.live({ type: 'card', t: 1000, shareId: 's9', expiresAt: 61000, distanceM: 3, from: { name: evil, class: 'Rex', growth: 1 }, card: { birth: '', team: '', motto: '', avatar: 'steam' } })
      }
    })
    await waitFor(() => expect(document.body.textContent).toContain(evil))
    const isolates = [...document.querySelectorAll('bdi')].map((b) => b.textContent)
    expect(isolates).toContain(evil)
    if (kind === 'kill') expect(isolates).toContain(`${rlo}Lan`)
  })
})

describe('blocks', () => {
  const player = { type: 'player', t: 1, steamId: sampleUser.steamId, online: true, pos: { x: 0, y: 0, z: 0, yaw: 0, nx: 0.5, ny: 0.5 }, vitals: {}, dino: { class: 'Stegosaurus', growth: 0.47 } }

  it('shows the stats of the sample player with the menu open off-game, the live one in game, and none while hidden', async () => {
    const host = await start({ auth: signedIn })
    const text = () => layer().textContent ?? ''
    expect(text()).not.toContain('82%')
    await act(async () => host.invoke('set_overlay_menu', { on: true }))
    expect(text()).toContain('82%') // the sample's growth
    await act(async () => host.invoke('set_overlay_menu', { on: false }))
    await act(async () => host.live(player))
    expect(text()).toContain('47%')
    expect(text()).not.toContain('82%')
    await emit(host, 'overlay://hide', null)
    expect(text()).not.toContain('47%')
    expect(screen.getByRole('status').textContent).toBe('Đã ẩn overlay (F9 để hiện)')
    await act(async () => host.invoke('set_overlay_menu', { on: true }))
    expect(text()).toContain('47%') // a mode shows the hidden overlay
  })

  it.each([
    ['numbers', true, 'Chỉ số gắn HUD game'],
    ['numbers', false, 'Chỉ số gắn HUD game'],
    ['hex', true, 'HUD tổ ong'],
    ['hex', false, 'HUD tổ ong'],
  ])('the game-HUD %s tiles follow "Mic của bạn" (on: %s)', async (attachStyle, micOn, group) => {
    const settings = defaultSettings()
    settings.voice.enabled = true
    settings.overlay.voice = micOn as boolean
    settings.overlay.stats.attach = true
    settings.overlay.stats.attachStyle = attachStyle as string
    const host = await start({ auth: signedIn, settings })
    await act(async () => host.live(player))
    const hud = screen.getByRole('group', { name: group as string })
    expect(hud.querySelector('[aria-label="Mic"]') !== null).toBe(micOn)
    // The hex HUD has no speaker cell; the numbers HUD shows the speaker beside the mic.
    if (attachStyle === 'numbers') expect(hud.querySelector('[aria-label="Loa"]') !== null).toBe(micOn)
   }, 60_000)
})


describe('layers', () => {
  // Bottom to top, as the player must see them where they cross.
  const bottomToTop = ['blocks', 'battle', 'panels', 'menuBar', 'notices', 'banner', 'card', 'pill', 'contextMenu', 'toasts']

  /** The z-index that decides where the box with `layer` is painted among the root's boxes. */
  function paintedZ(layer: string): number[] {
    const root = document.querySelector('[data-overlay-layer]')!
    return [...document.querySelectorAll(`[data-layer="${layer}"]`)].map((el) => {
      let box = el as HTMLElement
      // Only a box directly in the root is ordered against the other layers.
      while (box.parentElement !== root) {
        expect(box.parentElement, `${layer} lies in the root`).not.toBeNull()
        box = box.parentElement!
      }
      return Number(getComputedStyle(box).zIndex)
    })
  }

  it('paints each layer over the ones below it, with everything drawn at once', async () => {
    const settings = defaultSettings()
    settings.overlay.kills = true
    const host = installContractHost({ label: 'overlay', state: { auth: { loggedIn: true, user: { ...sampleUser, ban: { message: 'x', expiresAt: Date.now() + 3600000 } } }, settings } })
    host.state.elevated = true
    const [{ OverlayRoot }, { GameMenu }] = await Promise.all([import('./OverlayRoot'), import('./menu/GameMenu')])
    render(<OverlayRoot menu={(props) => <GameMenu {...props} />} />)
    await flush()
    const now = Date.now()
    await act(async () => {
      host.live({ type: 'player', t: now, steamId: sampleUser.steamId, online: true, pos: { x: 0, y: 0, z: 0, yaw: 0, nx: 0.5, ny: 0.5 }, vitals: {}, dino: { class: 'Stegosaurus', growth: 0.5 } })
      host.live({ type: 'server', t: now, name: 'S', online: 1, maxPlayers: 2, map: 'G', reachable: true, restart: { at: now + 200000, kind: 'admin' } })
      host.live({ type: 'battle', t: now, id: 'b', phase: 'summon', summonAt: now + 9000, teams: [] })
      host.live({ type: 'card', t: now, shareId: 's1', expiresAt: now + 60000, from: { name: 'Lan', class: 'Stegosaurus', growth: 0.5 }, card: { birth: '', team: '', motto: '', avatar: 'steam' } })
    })
    await expectToast('Lan chia sẻ thẻ')
    await emit(host, 'overlay://hotkey', 'cardOpen')
    // The hide pill stands for 2.2 s: the clock stops here, so a slow machine still finds it.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    try {
      await emit(host, 'overlay://hide', null)
      await act(async () => host.invoke('set_overlay_menu', { on: true }))
      await flush()
      fireEvent.click(screen.getByRole('button', { name: 'Hiển thị' }))
      fireEvent.contextMenu(layer(), { clientX: 40, clientY: 40 })
      await flush()

      let below = -Infinity
      for (const name of bottomToTop) {
        const zs = paintedZ(name)
        expect(zs.length, `${name} is drawn`).toBeGreaterThan(0)
        expect(Math.min(...zs), `${name} over the layer below`).toBeGreaterThan(below)
        below = Math.max(...zs)
      }
    } finally {
      vi.useRealTimers()
    }
    // Nothing drawn over the game stands outside the order.
    for (const child of layer().children) expect(child.getAttribute('data-layer') ?? child.querySelector('[data-layer]')?.getAttribute('data-layer'), child.outerHTML.slice(0, 80)).toBeTruthy()
  }, 60_000)
})
