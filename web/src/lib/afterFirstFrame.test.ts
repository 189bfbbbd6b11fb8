import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { afterFirstFrame, FIRST_FRAME_WAIT_MS } from './afterFirstFrame'

let frames: FrameRequestCallback[]

beforeEach(() => {
  vi.useFakeTimers()
  frames = []
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb))
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

const paintFrame = () => frames.splice(0).forEach((cb) => cb(performance.now()))
const visibility = (state: DocumentVisibilityState) => vi.spyOn(document, 'visibilityState', 'get').mockReturnValue(state)

describe('afterFirstFrame', () => {
  it('runs once the first frame has been painted, not in the frame itself, and only once', () => {
    visibility('visible')
    const run = vi.fn()
    afterFirstFrame(run)
    vi.advanceTimersByTime(50)
    expect(run).not.toHaveBeenCalled()
    paintFrame()
    expect(run).not.toHaveBeenCalled()
    vi.advanceTimersByTime(0)
    expect(run).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(FIRST_FRAME_WAIT_MS)
    expect(run).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['a window that paints no frame', 'visible', FIRST_FRAME_WAIT_MS],
    ['a hidden window (started to the tray)', 'hidden', 0],
  ] as const)('still starts in %s', (_, state, wait) => {
    visibility(state)
    const run = vi.fn()
    afterFirstFrame(run)
    vi.advanceTimersByTime(Math.max(0, wait - 1))
    if (wait > 0) expect(run).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(run).toHaveBeenCalledTimes(1)
    // A frame painted later does not start it again.
    paintFrame()
    vi.advanceTimersByTime(FIRST_FRAME_WAIT_MS)
    expect(run).toHaveBeenCalledTimes(1)
  })
})
