import { act, cleanup, render } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeCanvas, type FakeCanvas } from '../../test/fakeCanvas'
import { defaultDamageSettings, type DamageRecord } from './damage'
import { DamageNumbers } from './DamageNumbers'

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
    const old = [rec('o1', 50, ME, 'x'), rec('o2', 60, 'x', ME)]
    const { rerender } = render(<DamageNumbers damage={old} meId={ME} opts={defaultDamageSettings} enabled />)
    runFrame()
    expect(texts()).toEqual([])
    rerender(<DamageNumbers damage={[rec('n2', 7, 'x', ME), rec('n1', 12.34, ME, 'x'), ...old]} meId={ME} opts={defaultDamageSettings} enabled />)
    runFrame()
    expect(texts()).toEqual(['12', '-7'])
    // Still alive next frame, and drawn with the outline under the fill.
    canvas.clear()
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
    vi.spyOn(performance, 'now').mockReturnValue(1200)
    canvas.clear()
    runFrame()
    expect(texts()).toEqual(['30', '30'])
    expect(canvas.count('clip')).toBe(2)
    expect(canvas.count('stroke')).toBe(1)
  })
})
