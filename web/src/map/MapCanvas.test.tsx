import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeCanvas, type FakeCanvas } from '../test/fakeCanvas'
import { BigMap, nearestAiZone, type BigMapProps } from './BigMap'
import { GLIDE_STEP_MS, MapCanvas, trackedTargets } from './MapCanvas'
import { metersToUnits, type Route } from './model'

let canvas: FakeCanvas

beforeEach(() => {
  // Nothing to load from in jsdom: the map draws its background only.
  vi.stubGlobal('fetch', () => Promise.reject(new Error('offline')))
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'setTimeout', 'clearTimeout'] })
  canvas = installFakeCanvas()
})

afterEach(() => {
  cleanup()
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms))
const me = (nx: number, ny: number, yaw = 0) => ({ pos: { nx, ny, yaw }, dino: { class: 'Tenontosaurus' } })
const frames = () => canvas.count('fillRect')

describe('MapCanvas', () => {
  it('keeps the backing store at twice the size at most, and draws nothing while nothing changes', () => {
    vi.stubGlobal('devicePixelRatio', 3)
    const { container } = render(<MapCanvas me={me(0.5, 0.5)} size={240} zoom={3} round />)
    advance(50)
    const element = container.querySelector('canvas')!
    expect([element.width, element.height]).toEqual([480, 480])
    expect(frames()).toBeGreaterThan(0)
    canvas.clear()
    advance(2000)
    expect(frames()).toBe(0)
  })

  it("draws a moving player on the page's beat until the marker arrives, then stops", () => {
    const { rerender } = render(<MapCanvas me={me(0.5, 0.5)} size={240} zoom={3} />)
    advance(50)
    canvas.clear()
    // 7 px and a quarter turn over the 250 ms glide: a visible step at every frame.
    rerender(<MapCanvas me={me(0.51, 0.5, 90)} size={240} zoom={3} />)
    advance(250)
    const during = frames()
    expect(during).toBeGreaterThanOrEqual(2)
    expect(during).toBeLessThanOrEqual(Math.ceil(250 / GLIDE_STEP_MS) + 1)
    canvas.clear()
    advance(1000)
    expect(frames()).toBeLessThanOrEqual(1)
    canvas.clear()
    advance(1000)
    expect(frames()).toBe(0)
  })

  it('redraws nothing for new lists of the same content', () => {
    const scene = () => ({
      route: [{ x: 0.4, y: 0.4 }],
      party: { route: [{ x: 0.6, y: 0.6 }], next: 0, mates: [{ steamId: 'p', online: true, pos: { nx: 0.5, ny: 0.52, yaw: 0 } }] },
      aiZones: [{ nx: 0.5, ny: 0.5, radiusM: 100, name: 'A' }],
      friends: [{ steamId: 'f', online: true, pos: { nx: 0.52, ny: 0.5, yaw: 0 } }],
    })
    const { rerender } = render(<MapCanvas me={me(0.5, 0.5)} size={240} zoom={3} {...scene()} />)
    advance(50)
    canvas.clear()
    for (let i = 0; i < 10; i++) {
      rerender(<MapCanvas me={me(0.5, 0.5)} size={240} zoom={3} {...scene()} />)
      advance(20)
    }
    expect(frames()).toBe(0)
    rerender(<MapCanvas me={me(0.5, 0.5)} size={240} zoom={3} {...scene()} route={[{ x: 0.41, y: 0.4 }]} />)
    advance(20)
    expect(frames()).toBe(1)
  })

  it('draws a step too small to see only once, where the marker comes to rest', () => {
    const { rerender } = render(<MapCanvas me={me(0.5, 0.5)} size={240} zoom={3} />)
    advance(50)
    canvas.clear()
    // 0.0002 of the map at 720 px per unit: a seventh of a pixel, a walk of about 2 m.
    rerender(<MapCanvas me={me(0.5002, 0.5)} size={240} zoom={3} />)
    advance(400)
    expect(frames()).toBe(1)
  })

  it('draws a slow glide once for every half pixel it moves, a fast one once a beat', () => {
    const { rerender } = render(<MapCanvas me={me(0.5, 0.5)} size={240} zoom={3} />)
    advance(50)
    canvas.clear()
    // 1 px at 720 px per unit over the 250 ms glide: two half-pixel steps, further apart than a beat.
    rerender(<MapCanvas me={me(0.5 + 1 / 720, 0.5)} size={240} zoom={3} />)
    advance(400)
    expect(frames()).toBe(2)
    canvas.clear()
    // 30 px: sixty half-pixel steps, drawn on each beat of the glide and where it ends.
    rerender(<MapCanvas me={me(0.5 + 31 / 720, 0.5)} size={240} zoom={3} />)
    advance(400)
    expect(frames()).toBeGreaterThanOrEqual(3)
    expect(frames()).toBeLessThanOrEqual(4)
  })

  it('draws for the first time once the label font is in', async () => {
    let arrive = () => {}
    const load = vi.fn(() => new Promise<void>((resolve) => (arrive = resolve)))
    Object.defineProperty(document, 'fonts', { value: { load }, configurable: true })
    try {
      render(<MapCanvas me={me(0.5, 0.5)} size={240} zoom={3} zones />)
      advance(200)
      expect(load).toHaveBeenCalledWith('600 12px "Be Vietnam Pro"')
      expect(frames()).toBe(0)
      await act(async () => arrive())
      advance(20)
      expect(frames()).toBe(1)
    } finally {
      delete (document as { fonts?: unknown }).fonts
    }
  })

  it('tracks me and the people in the game, each list under its own key', () => {
    const pos = { nx: 0.1, ny: 0.2, yaw: 30 }
    const keys = [
      ...trackedTargets(
        { pos },
        [{ steamId: 'f1', online: true, pos }, { steamId: 'f2', online: false, pos }, { steamId: 'f3', online: true, pos: null }],
        [{ steamId: 'p1', online: true, pos }],
        [{ steamId: 'c1', online: true, pos }, { steamId: 'c2', online: false, pos }],
      ).keys(),
    ]
    expect(keys).toEqual(['me', 'f1', 'm:p1', 'c:c1'])
  })

  it.each([
    ['the own route', [{ x: 0.5, y: 0.4 }, { x: 0.6, y: 0.4 }], null, 'Điểm 1 cách 1,1 km'],
    ['the party route while the own one is empty', [], { route: [{ x: 0.5, y: 0.49 }], next: 0, mates: [] }, 'Điểm của chủ party 1 cách 112 m'],
  ])('points the navigation pill along %s', (_, route, party, label) => {
    render(<MapCanvas me={me(0.5, 0.5)} size={240} zoom={3} route={route as Route} party={party} />)
    expect(screen.getByLabelText(label)).toBeTruthy()
  })
})

describe('nearestAiZone', () => {
  const here = { x: 0.5, y: 0.5 }
  const east = (meters: number) => 0.5 + metersToUnits(meters)
  const zone = (name: string, meters: number, radiusM: number) => ({ name, nx: east(meters), ny: 0.5, radiusM })

  it.each([
    ['120 m outside its rim', [zone('A', 320, 200)], { name: 'A', meters: 120, inside: false }],
    ['inside the radius', [zone('A', 100, 200)], { name: 'A', meters: 0, inside: true }],
    ['the nearest rim wins, not the nearest centre', [zone('near', 300, 50), zone('big', 900, 800)], { name: 'big', meters: 100, inside: false }],
  ])('%s', (_, zones, expected) => {
    const found = nearestAiZone(zones, here)!
    expect({ name: found.zone.name, meters: Math.round(found.meters), inside: found.inside }).toEqual(expected)
  })

  it('answers nothing without zones or a position', () => {
    expect(nearestAiZone([], here)).toBeUndefined()
    expect(nearestAiZone([zone('A', 1, 1)], null)).toBeUndefined()
  })
})

describe('BigMap', () => {
  const size = 500
  function setup(over: Partial<BigMapProps> = {}) {
    const onRoute = vi.fn()
    const props: BigMapProps = { shown: true, me: me(0.3, 0.3), size, closeKey: 'M', route: [], next: 0, onRoute, ...over }
    const view = render(<BigMap {...props} />)
    const box = view.container.querySelector('[data-slot="map-canvas"]')!.parentElement!
    advance(20)
    const at = (x: number, y: number, extra: object = {}) => ({ clientX: x, clientY: y, button: 0, pointerId: 1, ...extra })
    return {
      onRoute,
      rerender: (next: Partial<BigMapProps>) => view.rerender(<BigMap {...props} {...next} />),
      zoomText: () => view.container.querySelector('[data-slot="big-map-zoom"]')!.textContent,
      wheel: (up: boolean, x = size / 2, y = size / 2) => {
        fireEvent.wheel(box, { deltaY: up ? -100 : 100, clientX: x, clientY: y })
        advance(20)
      },
      press: (from: [number, number], to: [number, number], extra: object = {}) => {
        fireEvent.pointerDown(box, at(...from, extra))
        fireEvent.pointerMove(box, at(...to, extra))
        fireEvent.pointerUp(box, at(...to, extra))
      },
      rightClick: (x: number, y: number) => fireEvent.contextMenu(box, { clientX: x, clientY: y, button: 2 }),
    }
  }

  it('zooms by wheel steps, shown with one decimal (a decimal comma), between 1 and 10', () => {
    const map = setup()
    expect(map.zoomText()).toBe('×1,0')
    for (let i = 0; i < 5; i++) map.wheel(true)
    expect(map.zoomText()).toBe('×3,1')
    for (let i = 0; i < 20; i++) map.wheel(true)
    expect(map.zoomText()).toBe('×10,0')
    for (let i = 0; i < 30; i++) map.wheel(false)
    expect(map.zoomText()).toBe('×1,0')
  })

  it.each([
    ['a 3 px press-and-release sets a waypoint', 3, 1],
    ['a 5 px one pans and sets none', 5, 0],
  ])('%s', (_, moved, calls) => {
    const map = setup()
    map.press([100, 100], [100 + moved, 100])
    expect(map.onRoute).toHaveBeenCalledTimes(calls)
    if (calls) expect(map.onRoute).toHaveBeenCalledWith([{ x: expect.closeTo(0.206, 9), y: expect.closeTo(0.2, 9) }])
  })

  it('edits the route: Shift appends, Shift next to a point removes it, a right click removes only a point', () => {
    const route = [{ x: 0.2, y: 0.2 }]
    const map = setup({ route })
    // The point sits at (100, 100) on the whole-map view.
    map.press([300, 300], [300, 300], { shiftKey: true })
    expect(map.onRoute).toHaveBeenLastCalledWith([{ x: 0.2, y: 0.2 }, { x: 0.6, y: 0.6 }])
    map.press([110, 105], [110, 105], { shiftKey: true })
    expect(map.onRoute).toHaveBeenLastCalledWith([])
    map.onRoute.mockClear()
    map.rightClick(300, 300)
    expect(map.onRoute).not.toHaveBeenCalled()
    map.rightClick(104, 96)
    expect(map.onRoute).toHaveBeenCalledWith([])
  })

  it('places a click where the map was drawn while it follows a moving player', () => {
    const map = setup({ me: me(0.3, 0.3) })
    for (let i = 0; i < 5; i++) map.wheel(true)
    fireEvent.click(screen.getByText('Về vị trí của tôi'))
    advance(20)
    // The player jumps 0.05 east (about 560 m): the marker glides there over 250 ms, drawn on
    // the page's beat.
    map.rerender({ me: me(0.35, 0.3) })
    advance(2 * GLIDE_STEP_MS)
    map.press([size / 2, size / 2], [size / 2, size / 2])
    const [[clicked]] = map.onRoute.mock.calls as [[{ x: number; y: number }[]]]
    // The centre of the square is the tweened position drawn a moment ago, not the live one.
    expect(clicked[0].x).toBeGreaterThan(0.3)
    expect(clicked[0].x).toBeLessThan(0.35)
    expect(clicked[0].y).toBeCloseTo(0.3, 6)
  })

  it('names the nearest AI zone in the banner', () => {
    const zone = { name: 'Hồ Đông', nx: 0.3 + metersToUnits(320), ny: 0.3, radiusM: 200 }
    setup({ aiZones: [zone] })
    expect(screen.getByText('Bạn · Tenontosaurus · cách "Hồ Đông" 120 m')).toBeTruthy()
  })
})
