// @vitest-environment node
import type { Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startTestPages, type TestPages } from '../test/chromium'

let pages: TestPages
let page: Page

beforeAll(async () => {
  pages = await startTestPages()
  page = await pages.open('kit.html')
}, 60_000)

afterAll(async () => {
  await pages?.close()
})

type Kit = { setOpen(open: boolean): void; setSegment(value: string): void }
const setOpen = (open: boolean) => page.evaluate((o) => (window as unknown as Kit).setOpen(o), open)
const setSegment = (value: string) => page.evaluate((v) => (window as unknown as Kit).setSegment(v), value)
const box = (selector: string) => page.locator(selector).boundingBox()
/** Until `selector`'s box is the same over two frames and no motion that ends runs on it. */
const atRest = (selector: string) =>
  expect
    .poll(() =>
      page.evaluate(async (sel) => {
        const el = document.querySelector(sel)!
        const at = () => JSON.stringify(el.getBoundingClientRect())
        const first = at()
        await new Promise((frame) => requestAnimationFrame(() => requestAnimationFrame(frame)))
        const moving = el.getAnimations().some((a) => a.playState === 'running' && Number.isFinite(a.effect?.getComputedTiming().endTime))
        return !moving && at() === first
      }, selector),
    )
    .toBe(true)

describe('Collapse', () => {
  it('animates its height between nothing and the height of its content', async () => {
    const outer = '#collapse > div'
    expect((await box(outer))?.height).toBe(0)
    await setOpen(true)
    // Hold the row transition at a third of its way: the panel is part open.
    const heights = await page.evaluate(async (sel) => {
      const el = document.querySelector(sel) as HTMLElement
      await new Promise(requestAnimationFrame)
      const rows = el.getAnimations().find((a) => (a as CSSTransition).transitionProperty === 'grid-template-rows')
      if (!rows) return null
      rows.pause()
      rows.currentTime = 100
      const mid = el.offsetHeight
      for (const a of el.getAnimations()) a.finish()
      return { mid, end: el.offsetHeight }
    }, outer)
    expect(heights).not.toBeNull()
    expect(heights!.mid).toBeGreaterThan(10)
    expect(heights!.mid).toBeLessThan(110)
    expect(heights!.end).toBe(120)
    const below = await box('#after-collapse')
    const panel = await box(outer)
    expect(below!.y).toBeGreaterThanOrEqual(panel!.y + 120)
  })
})

describe('Segmented', () => {
  it('puts the highlight exactly under the chosen option', async () => {
    for (const [value, index] of [['c', 2], ['zzz', 0], ['d', 3]] as const) {
      await setSegment(value)
      await atRest('#segmented [data-highlight]')
      const highlight = await box('#segmented [data-highlight]')
      const option = await box(`#segmented button >> nth=${index}`)
      expect(Math.abs(highlight!.x - option!.x)).toBeLessThan(1)
      expect(Math.abs(highlight!.width - option!.width)).toBeLessThan(1)
    }
  })
})

describe('page rules', () => {
  it('draws 10 px scrollbars, and none under "no-scrollbar"', async () => {
    const widths = await page.evaluate(() =>
      ['scroller', 'scroller-hidden'].map((id) => {
        const el = document.getElementById(id)!
        return el.offsetWidth - el.clientWidth
      }),
    )
    expect(widths).toEqual([10, 0])
  })

  it('keeps the page itself from scrolling and from selecting text', async () => {
    const rules = await page.evaluate(() => {
      const html = getComputedStyle(document.documentElement)
      const body = getComputedStyle(document.body)
      return { overflow: body.overflow, select: body.userSelect, scheme: html.colorScheme, font: body.fontFamily }
    })
    expect(rules).toEqual({ overflow: 'hidden', select: 'none', scheme: 'dark', font: expect.stringMatching(/^"Be Vietnam Pro"/) })
  })
})

describe('Slider', () => {
  it('draws marks at 30, 50 and 80 and a value bubble on hover', async () => {
    const track = await box('#slider .o-slider')
    const marks = await page.locator('#slider [data-mark]').evaluateAll((els) =>
      els.map((e) => {
        const r = e.getBoundingClientRect()
        return { mark: Number(e.getAttribute('data-mark')), centre: r.x + r.width / 2, dark: getComputedStyle(e).backgroundColor }
      }),
    )
    expect(marks.map((m) => m.mark)).toEqual([30, 50, 80])
    for (const m of marks) expect(Math.abs(m.centre - (track!.x + (track!.width * m.mark) / 100))).toBeLessThan(1.5)
    // marks at or before the value (40) are dark, the others faint
    expect(marks[0].dark).not.toBe(marks[1].dark)
    expect(marks[1].dark).toBe(marks[2].dark)

    const bubble = page.locator('#slider .o-slider > span[aria-hidden="true"]:not([data-mark])')
    expect(await bubble.evaluate((e) => getComputedStyle(e).opacity)).toBe('0')
    await page.hover('#slider [role="slider"]')
    // Fades in: a value short of 1 until it is over.
    await expect.poll(() => bubble.evaluate((e) => getComputedStyle(e).opacity)).toBe('1')
    expect(await bubble.textContent()).toBe('40%')
  })
})

describe('the kill chart', () => {
  it('shows every bucket whole: the last point and its label within the chart', async () => {
    const chart = page.locator('#kill-chart [data-kill-chart] svg.recharts-surface')
    await chart.waitFor()
    await expect.poll(() => chart.locator('.recharts-cartesian-axis-tick-value').count()).toBeGreaterThan(0)
    const drawn = await chart.evaluate((svg) => {
      const frame = svg.getBoundingClientRect()
      const ticks = [...svg.querySelectorAll('.recharts-cartesian-axis-tick-value')].map((t) => {
        const r = t.getBoundingClientRect()
        return { text: t.textContent, left: r.left - frame.left, right: r.right - frame.left }
      })
      const line = svg.querySelector('.recharts-area-curve')!.getBoundingClientRect()
      return { width: frame.width, ticks, lineRight: line.right - frame.left }
    })
    // The current, partial bucket (14:30) has its label, and no label runs past either side.
    expect(drawn.ticks.map((t) => t.text)).toContain('14:30')
    for (const t of drawn.ticks) {
      expect(t.left, t.text ?? '').toBeGreaterThanOrEqual(0)
      expect(t.right, t.text ?? '').toBeLessThanOrEqual(drawn.width)
    }
    // The line's last point and its 2 px stroke stand inside the chart, and the last label under it.
    expect(drawn.lineRight).toBeLessThanOrEqual(drawn.width - 1)
    const last = drawn.ticks.find((t) => t.text === '14:30')!
    expect(Math.abs((last.left + last.right) / 2 - drawn.lineRight)).toBeLessThan(2)
  })
})

// The HUD chooser's preview pictures fill their 16:9 frames with the game's ground to every edge:
// a picture framed past its ground shows a dark strip along a side.
describe('the HUD preview pictures', () => {
  it.each(['compass', 'compassArc', 'bars', 'arcRings', 'attach', 'hex'])('%s keeps its ground to every edge', async (kind) => {
    const edges = await page.evaluate(async (src) => {
      const img = new Image()
      img.src = src
      await img.decode()
      const canvas = document.createElement('canvas')
      canvas.width = img.naturalWidth
      canvas.height = img.naturalHeight
      const ctx = canvas.getContext('2d')!
      ctx.drawImage(img, 0, 0)
      const { width: w, height: h } = canvas
      const light = (x: number, y: number) => {
        const [r, g, b] = ctx.getImageData(x, y, 1, 1).data
        return 0.2126 * r + 0.7152 * g + 0.0722 * b
      }
      // The largest step in lightness from 12 px in to the edge, along each side.
      const step = (at: (i: number) => [number, number, number, number], n: number) => {
        let most = 0
        for (let i = 4; i < n - 4; i += 8) {
          const [x, y, ix, iy] = at(i)
          most = Math.max(most, Math.abs(light(x, y) - light(ix, iy)))
        }
        return Math.round(most)
      }
      return {
        size: [w, h],
        left: step((i) => [0, i, 12, i], h),
        right: step((i) => [w - 1, i, w - 13, i], h),
        top: step((i) => [i, 0, i, 12], w),
        bottom: step((i) => [i, h - 1, i, h - 13], w),
      }
    }, `/hud-thumbs/${kind}.webp`)
    expect(edges.size).toEqual([480, 270])
    // The ground's own gradient changes little over 12 px; a bare strip is a jump of tens.
    for (const side of ['left', 'right', 'top', 'bottom'] as const) expect(edges[side], side).toBeLessThan(20)
  })
})
