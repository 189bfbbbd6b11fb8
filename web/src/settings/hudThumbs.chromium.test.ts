// @vitest-environment node
// The HUD chooser's preview pictures fill their 16:9 frames with the game's ground to every edge:
// a picture framed past its ground shows a dark strip along a side.
import type { Page } from 'playwright-core'
import { afterAll, beforeAll, expect, it } from 'vitest'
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
