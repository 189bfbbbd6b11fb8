// @vitest-environment node
// index.html carries the launcher's start screen, rendered when the pages are built, so the
// window paints it before its scripts have run; the launcher then draws the same screen live.
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import type { Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { decodePng } from '../../e2e/support/png'
import { startTestPages, type TestPages } from '../test/chromium'

const artifacts = process.env.ORVANE_E2E_ARTIFACTS ?? fileURLToPath(new URL('../../../build/e2e-artifacts', import.meta.url))

let pages: TestPages

beforeAll(async () => {
  pages = await startTestPages(['start.html'])
}, 60_000)

afterAll(async () => {
  await pages?.close()
})

async function shot(page: Page, name: string) {
  await page.setViewportSize({ width: 1100, height: 720 })
  await page.evaluate(() => document.fonts.ready.then(() => undefined))
  mkdirSync(artifacts, { recursive: true })
  return decodePng(await page.screenshot({ path: join(artifacts, name), animations: 'disabled' }))
}

describe('start screen', () => {
  it('is painted by index.html without its scripts, pixel for pixel as the launcher draws it', async () => {
    const still = await pages.openWithoutScripts('index.html')
    const live = await pages.open('start.html')
    expect(await still.locator('header').getByText('Orvane').isVisible()).toBe(true)
    for (const label of ['Thu nhỏ', 'Phóng to', 'Đóng xuống khay']) {
      expect(await still.getByRole('button', { name: label }).isVisible(), label).toBe(true)
    }
    const a = await shot(still, 'start-screen-static.png')
    const b = await shot(live, 'start-screen-live.png')
    expect([a.width, a.height]).toEqual([b.width, b.height])
    let changed = 0
    for (let y = 0; y < a.height; y++) {
      for (let x = 0; x < a.width; x++) if (a.rgb(x, y).join() !== b.rgb(x, y).join()) changed++
    }
    expect(changed).toBe(0)
  })

  it('is not written into the overlay, which stays empty over the game until it draws', async () => {
    const overlay = await pages.openWithoutScripts('overlay.html')
    expect(await overlay.locator('#root').innerHTML()).toBe('')
  })
})
