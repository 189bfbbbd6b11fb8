import { cleanup, render, screen, within } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeCanvas } from '../test/fakeCanvas'
import { HexHud } from './HexHud'
import { HudAttach } from './HudAttach'
import { HudPresets, presetKinds } from './HudPresets'
import { sampleFriend, samplePlayer, type PlayerLike } from './vitals'

beforeEach(() => {
  vi.stubGlobal('fetch', () => Promise.reject(new Error('offline')))
  installFakeCanvas()
})
afterEach(() => {
  cleanup()
  vi.unstubAllGlobals()
  vi.useRealTimers()
})

const pointerTurn = () => {
  const style = document.querySelector<SVGElement>('[data-slot="compass-pointer"]')!.style.transform
  return Number(/rotate\((-?[\d.]+)deg\)/.exec(style)![1])
}

describe('HudPresets', () => {
  it.each([
    ['compass', 'HUD la bàn'],
    ['compassArc', 'HUD la bàn gọn'],
    ['bars', 'HUD bảng thanh'],
    ['arcRings', 'HUD la bàn vòng cung'],
    ['unknown', 'HUD la bàn'],
  ])('%s is drawn as "%s" with its vitals', (kind, name) => {
    render(<HudPresets kind={kind} me={samplePlayer} online={37} voice talking={false} ptt="V" />)
    const hud = screen.getByRole('group', { name })
    // Every preset shows health at 82% for the sample player.
    expect(within(hud).getAllByRole('meter', { name: 'Máu' })[0].getAttribute('aria-valuenow')).toBe('82')
    expect(hud.textContent).toContain('SE 125°')
    if (kind !== 'bars') expect(hud.textContent).toContain('Giữ V để nói')
    expect(hud.textContent).toContain('37 người chơi')
    // Every preset keeps the compass letters, on its ring or on its map.
    for (const letter of ['N', 'E', 'S', 'W']) expect(within(hud).queryAllByText(letter).length, letter).toBeGreaterThan(0)
  })

  it('without a player count no players chip; the Prime text counts objectives', () => {
    const me: PlayerLike = { ...samplePlayer, dino: { class: 'Utahraptor', growth: 0.3, primeObjectives: { sanctuary: true, patrol: 4, migration: 1 } } }
    render(<HudPresets kind="bars" me={me} />)
    const hud = screen.getByRole('group', { name: 'HUD bảng thanh' })
    expect(hud.textContent).not.toContain('người chơi')
    expect(hud.textContent).toContain('Prime 2/5')
  })

  it.each([
    [{ bleeding: 2 }, 'Chảy máu ×2'],
    [{ bleeding: 1, bleedPct: 33.4, clogged: true }, 'Chảy máu 33%· đã cầm máu'],
  ])('bleeding chip %j', (injury, text) => {
    render(<HudPresets kind="compass" me={{ ...samplePlayer, injury }} />)
    expect(screen.getByRole('group', { name: 'HUD la bàn' }).textContent).toContain(text)
  })

  it.each([
    [0, 'E 90°'],
    [-90, 'N 0°'],
    [260, 'N 350°'],
    // The heading is rounded as it is, after its direction is named.
    [269.6, 'N 360°'],
  ])('yaw %d reads "%s" on the heading chip', (yaw, text) => {
    render(<HudPresets kind="compass" me={{ ...samplePlayer, pos: { ...samplePlayer.pos, yaw } }} />)
    expect(screen.getByRole('group', { name: 'HUD la bàn' }).textContent).toContain(text)
  })

  it('the pointer turns the short way across north', () => {
    const at = (yaw: number): PlayerLike => ({ ...samplePlayer, pos: { ...samplePlayer.pos, yaw } })
    const { rerender } = render(<HudPresets kind="compass" me={at(260)} />)
    expect(pointerTurn()).toBe(350)
    rerender(<HudPresets kind="compass" me={at(-80)} />)
    expect(pointerTurn()).toBe(370)
    rerender(<HudPresets kind="compass" me={at(250)} />)
    expect(pointerTurn()).toBe(340)
  })

  it('info off hides the arcRings side column and collapses the compassArc texts', () => {
    const { rerender, container } = render(<HudPresets kind="arcRings" me={samplePlayer} info={false} />)
    expect(container.querySelector('[data-slot="hud-side"]')!.getAttribute('aria-hidden')).toBe('true')
    rerender(<HudPresets kind="compassArc" me={samplePlayer} info={false} />)
    expect(container.querySelector('[data-state="closed"]')).not.toBeNull()
  })

  it('a broken bone pulses in the broken colour', () => {
    render(<HudPresets kind="compass" me={samplePlayer} />)
    const bone = screen.getByRole('meter', { name: 'Xương' })
    const arc = bone.querySelectorAll('circle')[2]
    expect(arc.getAttribute('stroke')).toBe('var(--vit-broken)')
    expect(arc.getAttribute('class')).toContain('hud-pulse')
  })

  it('the map of a preset draws again only for what moved, not for every live message', () => {
    const canvas = installFakeCanvas()
    let frames: FrameRequestCallback[] = []
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => frames.push(cb))
    let clock = 1000
    vi.spyOn(performance, 'now').mockImplementation(() => clock)
    // A glide waits for the page's beat on a timer between its frames.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    // Runs the map's frames and timers until it rests; whether it drew anything.
    const drew = () => {
      canvas.clear()
      for (let i = 0; i < 100 && (frames.length || vi.getTimerCount()); i++, clock += 20) {
        vi.advanceTimersByTime(20)
        const due = frames
        frames = []
        for (const cb of due) cb(clock)
      }
      return canvas.count('fillRect') > 0
    }
    const friend = { ...sampleFriend, steamId: 'f1', pos: { ...sampleFriend.pos } as { nx: number; ny: number; yaw: number } }
    // The overlay builds its lists afresh for every message.
    const hud = (me: PlayerLike, friends: (typeof friend)[], route: [number, number][]) => (
      <HudPresets kind="compass" me={me} friends={friends} route={route.map(([x, y]) => ({ x, y }))} party={{ route: [], next: 0, mates: [] }} online={37} />
    )
    const { rerender } = render(hud(samplePlayer, [friend], [[0.2, 0.3]]))
    expect(drew()).toBe(true)
    rerender(hud(samplePlayer, [{ ...friend }], [[0.2, 0.3]]))
    rerender(hud({ ...samplePlayer }, [friend], [[0.2, 0.3]]))
    expect(drew()).toBe(false)
    // A friend who moved, or a new waypoint, is drawn.
    rerender(hud(samplePlayer, [{ ...friend, pos: { ...friend.pos, nx: 0.45 } }], [[0.2, 0.3]]))
    expect(drew()).toBe(true)
    rerender(hud(samplePlayer, [friend], [[0.2, 0.3], [0.5, 0.5]]))
    expect(drew()).toBe(true)
    // And the vitals as they come.
    rerender(hud({ ...samplePlayer, vitals: { ...samplePlayer.vitals, health: [300, 1000] } }, [friend], [[0.2, 0.3]]))
    expect(screen.getAllByRole('meter', { name: 'Máu' })[0].getAttribute('aria-valuenow')).toBe('30')
  })

  it('knows all four kinds', () => {
    expect(presetKinds).toEqual(['compass', 'compassArc', 'bars', 'arcRings'])
  })
})

describe('HudAttach', () => {
  const props = { me: { ...samplePlayer, vitals: { ...samplePlayer.vitals, nutrients: { carbs: [30, 100], protein: [0, 0], lipids: [100, 100] } } }, voice: true, talking: true, muted: false, deafened: false }

  it('writes the percentages onto the game meters and the tiles', () => {
    render(<HudAttach {...props} />)
    const layer = screen.getByRole('group', { name: 'Chỉ số gắn HUD game' })
    const names = within(layer)
      .getAllByRole('img')
      .map((n) => n.getAttribute('aria-label'))
    expect(names).toEqual(['stamina 62%', 'hunger 78%', 'thirst 41%', 'carbs 30%', 'protein 0%', 'lipids 100%', 'health 82%', 'bone 92% gãy xương', 'Đang nói', 'Loa'])
    expect(layer.textContent).toContain('SIZE82%')
  })

  it.each([
    [{ voice: false }, ['health', 'bone']],
    [{ muted: true }, ['Mic tắt', 'Loa']],
    [{ deafened: true, talking: false }, ['Mic tắt', 'Loa tắt']],
    [{ talking: false }, ['Mic', 'Loa']],
  ])('voice tiles with %j', (over, want) => {
    render(<HudAttach {...props} {...over} />)
    const names = screen.getAllByRole('img').map((n) => n.getAttribute('aria-label')!)
    expect(names.slice(-2).map((n) => n.split(' ')[0] === 'health' || n.split(' ')[0] === 'bone' ? n.split(' ')[0] : n)).toEqual(want)
  })

  it('places the tiles by the game interface scale', () => {
    vi.stubGlobal('innerWidth', 1280)
    vi.stubGlobal('innerHeight', 720)
    render(<HudAttach {...props} />)
    const stamina = screen.getByRole('img', { name: 'stamina 62%' })
    // right = (1920 - 1737 - 57.5) x 0.66
    expect(parseFloat(stamina.style.right)).toBeCloseTo(82.83, 1)
    expect(parseFloat(stamina.style.width)).toBeCloseTo(115 * 0.66, 1)
  })
})

describe('HexHud', () => {
  it('every endless animation of the meters moves something: the dark wave scrolls without bobbing', () => {
    const { container } = render(<HexHud me={samplePlayer} scale={1} voice={false} talking={false} muted={false} paused={false} />)
    const animated = (name: string) => [...container.querySelectorAll<HTMLElement | SVGElement>('[style]')].filter((e) => e.style.animation.startsWith(name))
    const scrolling = animated('hx-wave')
    const bobbing = animated('hx-bob')
    expect(scrolling.length).toBeGreaterThan(0)
    // Two waves on each liquid, one of them bobbing.
    expect(bobbing).toHaveLength(scrolling.length / 2)
    for (const e of bobbing) expect(parseFloat(e.style.getPropertyValue('--bob'))).not.toBe(0)
  })
})
