// @vitest-environment node
// The map canvas drawn by a real engine over the stand-in textures: the marker where the player
// is, each shape clipped as it should be, the routes in their colours. A screenshot goes to
// build/e2e-artifacts for a look.
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import type { Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { decodePng } from '../../e2e/support/png'
import { startTestPages, type TestPages } from '../test/chromium'

const artifacts = process.env.ORVANE_E2E_ARTIFACTS ?? fileURLToPath(new URL('../../../build/e2e-artifacts', import.meta.url))

let pages: TestPages
let page: Page

beforeAll(async () => {
  pages = await startTestPages(['map.html'])
  page = await pages.open('map.html')
  await page.waitForFunction(() => (window as unknown as { loaded(): boolean }).loaded(), undefined, { timeout: 20_000 })
  // Then until every map is drawn and stands still: the same pictures over two frames (the names
  // fade in over a few draws after the textures).
  const still = () =>
    page.evaluate(async () => {
      const canvases = [...document.querySelectorAll('canvas')]
      const pictures = () => canvases.map((c) => c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data.join())
      const first = pictures()
      await new Promise((frame) => requestAnimationFrame(() => requestAnimationFrame(frame)))
      const drawn = canvases.every((c) => c.getContext('2d')!.getImageData(c.width >> 1, c.height >> 1, 1, 1).data[3] === 255)
      return canvases.length === 4 && drawn && pictures().every((p, i) => p === first[i])
    })
  for (const end = Date.now() + 20_000; !(await still()); ) if (Date.now() > end) throw new Error('the maps never came to stand still')
}, 90_000)

afterAll(async () => {
  await pages?.close()
})

type RGB = [number, number, number]

/** The pixels of one map's box, as the page shows them. */
async function pixels(id: string): Promise<{ size: number; at(x: number, y: number): RGB; all: RGB[] }> {
  const box = (await page.locator(`#${id} [data-slot="map-canvas"]`).boundingBox())!
  const image = decodePng(await page.screenshot({ clip: box }))
  const at = (x: number, y: number): RGB => image.rgb(Math.round(x), Math.round(y))
  const all: RGB[] = []
  for (let y = 0; y < image.height; y++) for (let x = 0; x < image.width; x++) all.push(image.rgb(x, y))
  return { size: image.width, at, all }
}

const hex = (h: string): RGB => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16)) as RGB
const near = (a: RGB, b: RGB, within = 24) => a.every((v, i) => Math.abs(v - b[i]) <= within)
const PAGE = hex('#0b1612')

describe('the map canvas in a real engine', () => {
  it('draws the own marker where the player is, over the textures, in every shape', async () => {
    mkdirSync(artifacts, { recursive: true })
    await page.screenshot({ path: join(artifacts, 'map-chromium.png') })
    for (const id of ['square', 'round', 'hex']) {
      const map = await pixels(id)
      const c = map.size / 2
      // The view follows the player: the marker sits in the middle.
      const marker = [map.at(c, c), map.at(c, c - 3), map.at(c, c + 3)]
      expect(marker.some((p) => near(p, hex('#d9bb72'), 40) || near(p, hex('#f6f0da'), 30)), id).toBe(true)
      // Away from the marker, the map's picture rather than its bare background.
      expect(near(map.at(c - 60, c + 40), hex('#101d18'), 6), id).toBe(false)
    }
  })

  it.each([
    ['square', [1, 1], false, [30, 3], true],
    ['round', [12, 12], false, [120, 4], true],
    ['hex', [8, 40], false, [120, 4], true],
  ] as const)('clips the %s map to its shape', async (id, corner, cornerShown, edge, edgeShown) => {
    const map = await pixels(id)
    expect(!near(map.at(corner[0], corner[1]), PAGE, 3)).toBe(cornerShown)
    expect(!near(map.at(edge[0], edge[1]), PAGE, 3)).toBe(edgeShown)
  })

  it('draws the own route, the party route and the AI zone in their colours', async () => {
    const map = await pixels('square')
    const count = (color: string) => map.all.filter((p) => near(p, hex(color), 12)).length
    expect(count('#ec7a5c')).toBeGreaterThan(40)
    expect(count('#a6d672')).toBeGreaterThan(40)
    // On the crowded minimap the AI zone's name tag gives way to the route chip below and the
    // party above; the whole map has room for it, with its red dot.
    const whole = await pixels('whole')
    expect(whole.all.filter((p) => near(p, hex('#f05c4c'), 12)).length).toBeGreaterThan(10)
  })
})

describe('the big map', () => {
  it('keeps its legend off the navigation pill', async () => {
    const tab = await pages.open('map.html?big')
    try {
      await tab.locator('[data-slot="map-nav"]').waitFor()
      const legend = (await tab.locator('[data-slot="big-map-legend"]').boundingBox())!
      const pill = (await tab.locator('[data-slot="map-nav"]').boundingBox())!
      expect(await tab.locator('[data-slot="big-map-legend"]').innerText()).toMatch(/Bạn bè[\s\S]*Party[\s\S]*Clan/)
      const apart = legend.x + legend.width <= pill.x || pill.x + pill.width <= legend.x || legend.y + legend.height <= pill.y || pill.y + pill.height <= legend.y
      expect(apart, JSON.stringify({ legend, pill })).toBe(true)
    } finally {
      await tab.close()
    }
  })
})
