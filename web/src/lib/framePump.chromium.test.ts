// @vitest-environment node
import type { Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startTestPages, type TestPages } from '../test/chromium'

let pages: TestPages
let page: Page

beforeAll(async () => {
  pages = await startTestPages()
  page = await pages.open('kit.html')
  await page.evaluate(() => (window as unknown as { startFramePump(): void }).startFramePump())
}, 60_000)

afterAll(async () => {
  await pages?.close()
})

const freeze = (frozen: boolean) =>
  page.evaluate((f) => (window as unknown as { setPumpFrozen(f: boolean): void }).setPumpFrozen(f), frozen)

const awake = () => page.evaluate(() => (window as unknown as { isPumpAwake(): boolean }).isPumpAwake())

/** Play state and current time of the animations running on an element. */
function animationsOf(id: string) {
  return page.evaluate(
    (el) =>
      document
        .getElementById(el)!
        .getAnimations()
        .map((a) => ({ state: a.playState, time: Number(a.currentTime) })),
    id,
  )
}

describe('frame pump', () => {
  it('takes an endless animation over, stops it while frozen and resumes it from the same frame', async () => {
    await expect.poll(async () => (await animationsOf('spinner'))[0]?.state).toBe('paused') // the browser no longer moves it
    const [driven] = await animationsOf('spinner')
    await expect.poll(async () => (await animationsOf('spinner'))[0].time).toBeGreaterThan(driven.time)

    // Frozen once the pump has taken its frozen step and gone to sleep: nothing moves it after.
    await freeze(true)
    await expect.poll(awake).toBe(false)
    const [frozen] = await animationsOf('spinner')
    // Standing still is shown over a stretch of time: nothing marks when a wrong step would come.
    await page.waitForTimeout(400)
    expect((await animationsOf('spinner'))[0].time).toBe(frozen.time)

    // Resume and read it again 100 ms later, timing both in the page.
    const { advance, elapsed } = await page.evaluate(async () => {
      const spinner = document.getElementById('spinner')!.getAnimations()[0]
      const before = Number(spinner.currentTime)
      const start = performance.now()
      ;(window as unknown as { setPumpFrozen(f: boolean): void }).setPumpFrozen(false)
      await new Promise((r) => setTimeout(r, 100))
      return { advance: Number(spinner.currentTime) - before, elapsed: performance.now() - start }
    })
    expect(advance).toBeGreaterThan(0)
    // It goes on from where it stood: the 400 ms it stood still are not made up for.
    expect(advance).toBeLessThanOrEqual(elapsed + 20)
  })

  it('leaves an endless animation inside data-still standing', async () => {
    const [first] = await animationsOf('still-spinner')
    // The pump's beats go on meanwhile: the free spinner beside it moves on by two of the slowest.
    const [free] = await animationsOf('spinner')
    await expect.poll(async () => (await animationsOf('spinner'))[0].time).toBeGreaterThanOrEqual(free.time + 200)
    const [later] = await animationsOf('still-spinner')
    expect(later).toEqual({ state: 'paused', time: first.time })
  })

  it('leaves a 300 ms fade to the browser and drives a 500 ms one, finishing it when frozen half-way', async () => {
    const [short, long] = await page.evaluate(async () => {
      for (const id of ['fade-short', 'fade-long']) document.getElementById(id)!.classList.add('faded')
      // Until the pump has moved the long one a first step.
      await new Promise<void>((taken) => {
        const look = () => {
          const a = document.getElementById('fade-long')!.getAnimations()[0]
          if (a && a.playState === 'paused' && Number(a.currentTime) > 0) taken()
          else requestAnimationFrame(look)
        }
        look()
      })
      return ['fade-short', 'fade-long'].map((id) => {
        const a = document.getElementById(id)!.getAnimations()[0]
        return a && { state: a.playState, time: Number(a.currentTime) }
      })
    })
    expect(short?.state).toBe('running')
    expect(long?.state).toBe('paused')
    expect(long?.time).toBeGreaterThan(0)
    expect(long?.time).toBeLessThan(500)
    // Finished by the frozen step, after which the pump sleeps (while not frozen the spinners keep
    // it awake).
    await freeze(true)
    await expect.poll(awake).toBe(false)
    expect(await animationsOf('fade-long')).toEqual([])
    expect(await page.evaluate(() => getComputedStyle(document.getElementById('fade-long')!).opacity)).toBe('0')
    await freeze(false)
  })

  // Counts the distinct frames an element's animation shows over `ms` of the page's own clock.
  const framesOf = (id: string, ms: number) =>
    page.evaluate(
      async ([el, span]) => {
        const animation = document.getElementById(el)!.getAnimations()[0]
        const seen = new Set<number>()
        const end = performance.now() + span
        while (performance.now() < end) {
          seen.add(Number(animation.currentTime))
          await new Promise((r) => requestAnimationFrame(r))
        }
        return seen.size
      },
      [id, ms] as const,
    )

  it('slides a long transition on its 50 ms beat, not at every frame', async () => {
    // The distinct frames the 500 ms fade shows on its way back, counted at every frame.
    const frames = await page.evaluate(async () => {
      const el = document.getElementById('fade-long')!
      el.classList.toggle('faded')
      const seen = new Set<number>()
      for (let i = 0; i < 600; i++) {
        const a = el.getAnimations()[0]
        if (i > 0 && !a) break
        if (a?.playState === 'paused') seen.add(Number(a.currentTime))
        await new Promise((r) => requestAnimationFrame(r))
      }
      return seen.size
    })
    expect(frames).toBeGreaterThanOrEqual(4)
    expect(frames).toBeLessThanOrEqual(500 / 50 + 2)
  })

  it('moves a 1 s spinner in about 24 steps a second, not at 60 Hz', async () => {
    const frames = await framesOf('spinner', 1000)
    expect(frames).toBeGreaterThan(3)
    expect(frames).toBeLessThanOrEqual(30)
  })

  it('moves the ornaments of different cycles together, ten times a second', async () => {
    // The page's frames in which at least one ornament moved, and whether all moved in each.
    const moves = await page.evaluate(async () => {
      const animations = document.getElementById('ornaments')!.getAnimations({ subtree: true })
      let last = animations.map((a) => Number(a.currentTime))
      const frames: boolean[] = []
      const end = performance.now() + 2000
      while (performance.now() < end) {
        await new Promise((r) => requestAnimationFrame(r))
        const now = animations.map((a) => Number(a.currentTime))
        const moved = now.filter((t, i) => t !== last[i]).length
        if (moved > 0) frames.push(moved === now.length)
        last = now
      }
      return { count: animations.length, frames }
    })
    expect(moves.count).toBe(6)
    expect(moves.frames.length).toBeGreaterThanOrEqual(14)
    expect(moves.frames.length).toBeLessThanOrEqual(24)
    expect(moves.frames.every((all) => all)).toBe(true)
  })

  it("pulses the live dot 1 → 0.35 → 1 every 2.1 s in 8 steps a cycle, through its own opacity", async () => {
    const seen = await page.evaluate(async () => {
      const dot = document.getElementById('live-dot')!
      const values: number[] = []
      const end = performance.now() + 4200
      while (performance.now() < end) {
        const v = Number(getComputedStyle(dot).opacity)
        if (values.at(-1) !== v) values.push(v)
        await new Promise((r) => requestAnimationFrame(r))
      }
      return { values, animations: dot.getAnimations().length }
    })
    // Two cycles: about 16 steps, each a new opacity, and no animation for the engine to serve.
    expect(seen.values.length).toBeGreaterThanOrEqual(12)
    expect(seen.values.length).toBeLessThanOrEqual(20)
    expect(Math.min(...seen.values)).toBeLessThan(0.45)
    expect(Math.max(...seen.values)).toBeGreaterThan(0.9)
    expect(seen.animations).toBe(0)
  })

  it('runs no timer while frozen, and wakes when thawed', async () => {
    expect(await awake()).toBe(true)
    await freeze(true)
    await expect.poll(awake).toBe(false)
    await freeze(false)
    expect(await awake()).toBe(true)
  })

  it('turns a spinner again once its data-still is taken away', async () => {
    await page.evaluate(() => document.getElementById('still')!.removeAttribute('data-still'))
    const [first] = await animationsOf('still-spinner')
    await expect.poll(async () => (await animationsOf('still-spinner'))[0].time).toBeGreaterThan(first.time)
    const [later] = await animationsOf('still-spinner')
    expect(later.state).toBe('paused')
  })
})
