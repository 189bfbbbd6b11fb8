import { act, cleanup, render } from '@testing-library/react'
import { createRef } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeCanvas, type FakeCanvas } from '../test/fakeCanvas'
import { defaultDamageSettings, type DamageRecord } from './damage'
import { DamageCanvas, type DamageCanvasHandle } from './DamageCanvas'
import { DamageNumbers } from './DamageNumbers'
import { hudScale } from './geometry'

const ME = '42'
let canvas: FakeCanvas
let frames: FrameRequestCallback[]

beforeEach(() => {
  canvas = installFakeCanvas()
  // The overlay window the numbers fly over; jsdom lays nothing out.
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(1280)
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(720)
  frames = []
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => frames.push(cb))
  vi.spyOn(window, 'cancelAnimationFrame').mockImplementation(() => {})
})
afterEach(() => {
  cleanup()
  Reflect.deleteProperty(document, 'fonts')
})

function runFrame() {
  const due = frames
  frames = []
  for (const cb of due) cb(performance.now())
}

const texts = () => canvas.calls.filter(([n]) => n === 'fillText').map(([, a]) => a[0])
const rec = (id: string, amount: number, from: string, to: string, extra: Partial<DamageRecord> = {}): DamageRecord => ({
  id,
  amount,
  source: { steamId: from },
  target: { steamId: to },
  ...extra,
})

describe('DamageNumbers', () => {
  it('shows nothing of the backlog, then each new hit dealt or taken', () => {
    // The page's clock, so a slow machine's pause between two frames ages no number.
    const clock = vi.spyOn(performance, 'now').mockReturnValue(1000)
    const old = [rec('o1', 50, ME, 'x'), rec('o2', 60, 'x', ME)]
    const { rerender } = render(<DamageNumbers damage={old} meId={ME} opts={defaultDamageSettings} enabled />)
    runFrame()
    expect(texts()).toEqual([])
    rerender(<DamageNumbers damage={[rec('n2', 7, 'x', ME), rec('n1', 12.34, ME, 'x'), ...old]} meId={ME} opts={defaultDamageSettings} enabled />)
    runFrame()
    expect(texts()).toEqual(['12', '-7'])
    // Still alive next frame, and drawn with the outline under the fill.
    canvas.clear()
    clock.mockReturnValue(1016)
    runFrame()
    expect(texts()).toEqual(['12', '-7'])
    expect(canvas.calls.findIndex(([n]) => n === 'strokeText')).toBeLessThan(canvas.calls.findIndex(([n]) => n === 'fillText'))
  })

  it('draws nothing, and keeps no canvas, while disabled', () => {
    const { container, rerender } = render(<DamageNumbers damage={[]} meId={ME} opts={defaultDamageSettings} enabled={false} />)
    rerender(<DamageNumbers damage={[rec('a', 5, ME, 'x')]} meId={ME} opts={defaultDamageSettings} enabled={false} />)
    runFrame()
    expect(container.querySelector('canvas')).toBeNull()
    expect(texts()).toEqual([])
    // Switched on again: what came while off is not replayed.
    rerender(<DamageNumbers damage={[rec('a', 5, ME, 'x')]} meId={ME} opts={defaultDamageSettings} enabled />)
    runFrame()
    expect(texts()).toEqual([])
  })

  it('waits for the font before the first draw', async () => {
    let arrive!: () => void
    const loaded = new Promise<void>((resolve) => (arrive = resolve))
    Object.defineProperty(document, 'fonts', { configurable: true, value: { load: vi.fn(() => loaded) } })
    const { rerender } = render(<DamageNumbers damage={[]} meId={ME} opts={defaultDamageSettings} enabled />)
    rerender(<DamageNumbers damage={[rec('a', 5, ME, 'x', { crit: true })]} meId={ME} opts={defaultDamageSettings} enabled />)
    expect(frames).toHaveLength(0)
    await act(async () => {
      arrive()
      await loaded
    })
    runFrame()
    expect(texts()).toEqual(['5'])
  })

  it('a bone hit is drawn in two halves with the crack over them', () => {
    vi.spyOn(performance, 'now').mockReturnValue(1000)
    const { rerender } = render(<DamageNumbers damage={[]} meId={ME} opts={defaultDamageSettings} enabled />)
    rerender(<DamageNumbers damage={[rec('a', 30, ME, 'x', { bone: true })]} meId={ME} opts={defaultDamageSettings} enabled />)
    runFrame()
    expect(texts()).toEqual(['30'])
    // Past its pop the number is lettered once and each half copied from that.
    vi.spyOn(performance, 'now').mockReturnValue(1200)
    canvas.clear()
    runFrame()
    expect(texts()).toEqual(['30'])
    expect(canvas.count('drawImage')).toBe(2)
    expect(canvas.count('clip')).toBe(2)
    expect(canvas.count('stroke')).toBe(1)
    vi.spyOn(performance, 'now').mockReturnValue(1300)
    canvas.clear()
    runFrame()
    expect(texts()).toEqual([])
    expect(canvas.count('drawImage')).toBe(2)
  })
})

describe('DamageCanvas over the game', () => {
  const style = (c: HTMLCanvasElement) => ['left', 'top', 'width', 'height'].map((k) => parseFloat(c.style.getPropertyValue(k)))
  const spawnInto = () => {
    const handle = createRef<DamageCanvasHandle>()
    const { container } = render(<DamageCanvas ref={handle} opts={defaultDamageSettings} />)
    return { spawn: handle.current!.spawn, canvas: container.querySelector('canvas')! }
  }

  it('covers only where its numbers fly, grown for a new one and fitted afresh after a lull', () => {
    const clock = vi.spyOn(performance, 'now').mockReturnValue(1000)
    // Where a number starts is drawn at random; the middle of its range keeps the bounds below
    // the same on every run.
    const random = vi.spyOn(Math, 'random').mockReturnValue(0.5)
    const { spawn, canvas } = spawnInto()
    spawn(12, 'normal')
    const [left, top, width, height] = style(canvas)
    // A number rising from the middle of 1280 x 720: a strip around the middle, not the window.
    expect(left).toBeLessThan(640)
    expect(left + width).toBeGreaterThan(640)
    expect(top + height).toBeGreaterThan(360 - 48)
    expect(width * height).toBeLessThan((1280 * 720) / 10)
    // Damage taken falls to the right and below: the canvas takes it in and keeps the first.
    spawn(7, 'incoming')
    const [left2, top2, width2, height2] = style(canvas)
    expect(left2).toBeLessThanOrEqual(left)
    expect(top2).toBeLessThanOrEqual(top)
    const s = hudScale()
    expect(left2 + width2).toBeGreaterThan(640 + 100 * s)
    expect(top2 + height2).toBeGreaterThan(360 + 70 * s)
    // Both gone, a new hit alone sets the canvas again.
    clock.mockReturnValue(5000)
    runFrame()
    spawn(3, 'normal')
    const [left3, top3, width3, height3] = style(canvas)
    expect(left3 + width3).toBeLessThan(640 + 70 * s)
    expect(top3 + height3).toBeLessThan(360 + 70 * s)
    expect(width3 * height3).toBeLessThan(width * height * 1.5)
    random.mockRestore()
  })

  it('clears each frame what the frame before drew, and clears the last before it stops', () => {
    const clock = vi.spyOn(performance, 'now').mockReturnValue(1000)
    const { spawn } = spawnInto()
    spawn(12, 'normal')
    spawn(30, 'fracture')
    runFrame()
    const clears = () => canvas.calls.filter(([n]) => n === 'clearRect').map(([, a]) => a as number[])
    expect(clears()).toEqual([])
    const area = (r: number[]) => r[2] * r[3]
    for (const at of [1100, 1600]) {
      clock.mockReturnValue(at)
      canvas.clear()
      runFrame()
      // One box for each number the frame before drew, each far smaller than the window.
      expect(clears()).toHaveLength(2)
      for (const r of clears()) expect(area(r)).toBeLessThan((1280 * 720) / 4)
    }
    // The plain number's life is over: its last box is cleared, the fracture's is drawn again.
    clock.mockReturnValue(2100)
    canvas.clear()
    runFrame()
    expect(clears()).toHaveLength(2)
    expect(canvas.count('drawImage')).toBeGreaterThan(0)
    // The fracture's too: the frame clears what it last drew and asks for no other.
    clock.mockReturnValue(4000)
    canvas.clear()
    runFrame()
    expect(clears()).toHaveLength(1)
    expect(canvas.count('fillText') + canvas.count('drawImage')).toBe(0)
    expect(frames).toHaveLength(0)
  })
})
