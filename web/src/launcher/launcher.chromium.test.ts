// @vitest-environment node
import type { Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startTestPages, type TestPages } from '../test/chromium'

let pages: TestPages
let page: Page

beforeAll(async () => {
  pages = await startTestPages(['launcher.html'])
  page = await pages.open('launcher.html')
  await page.setViewportSize({ width: 1100, height: 720 })
  // The version arrives from the host a moment after the first paint.
  await page.getByText('v0.1.63').waitFor()
}, 60_000)

afterAll(async () => {
  await pages?.close()
})

describe('launcher sidebar', () => {
  it('shows the focus ring on every entry that Tab reaches', async () => {
    await page.locator('body').click({ position: { x: 600, y: 5 } })
    const seen: { text: string; style: string; width: string; color: string }[] = []
    for (let i = 0; i < 30; i++) {
      await page.keyboard.press('Tab')
      const focused = await page.evaluate(() => {
        const el = document.activeElement as HTMLElement | null
        if (!el || !el.closest('#sidebar')) return null
        // The colour change eases in: read where it ends.
        for (const a of el.getAnimations()) a.finish()
        const css = getComputedStyle(el)
        return { text: el.textContent?.trim() ?? '', style: css.outlineStyle, width: css.outlineWidth, color: css.outlineColor }
      })
      if (focused) seen.push(focused)
    }
    const names = seen.map((s) => s.text)
    for (const expected of ['Trang chủ', 'Trang web Orvane', 'Người chơi thử']) {
      expect(names.some((n) => n.startsWith(expected)), `${expected} is reached`).toBe(true)
    }
    for (const s of seen) {
      expect({ text: s.text, style: s.style, width: s.width, color: s.color }).toEqual({
        text: s.text,
        style: 'solid',
        width: '2px',
        color: 'rgb(217, 187, 114)',
      })
    }
  })

  it('tells the entry under the pointer from the page the player is on', async () => {
    const look = (name: string) =>
      page.getByRole('button', { name }).evaluate((el) => {
        for (const a of el.getAnimations()) a.finish()
        return getComputedStyle(el).backgroundColor
      })
    const resting = await look('Clan')
    await page.getByRole('button', { name: 'Clan' }).hover()
    const hovered = await look('Clan')
    const current = await look('Trang chủ')
    expect(hovered).not.toBe(resting)
    expect(hovered).not.toBe(current)
    await page.mouse.move(600, 5)
  })

  it("gives the player's name its whole line", async () => {
    const cut = await page.evaluate(() => {
      const name = document.querySelector('[data-user-name]') as HTMLElement
      return { text: name.textContent, cut: name.scrollWidth > name.clientWidth }
    })
    expect(cut).toEqual({ text: 'Người chơi thử', cut: false })
  })
})

describe('sign-in column', () => {
  it('stays where it is when the waiting line and then an error appear', async () => {
    const button = page.getByRole('button', { name: 'Đăng nhập bằng Steam qua web' })
    const logo = page.locator('#login img')
    const at = async () => ({ button: (await button.boundingBox())!.y, logo: (await logo.boundingBox())!.y })
    const before = await at()
    await button.click()
    await page.getByText('Đang chờ trình duyệt…').waitFor()
    expect(await at()).toEqual(before)
    await page.evaluate(() =>
      (window as unknown as { failSignIn(t: string): void }).failSignIn(
        'Không lưu được phiên đăng nhập: kho mật khẩu của hệ thống không nhận phiên',
      ),
    )
    await page.getByRole('alert').waitFor()
    expect(await at()).toEqual(before)
  })
})

describe('launcher toasts', () => {
  // The window takes no compositing for a toast, so nothing behind a toast may show through it
  // (it would show sharp where a blur was meant).
  it('stand on an opaque panel', async () => {
    await page.evaluate(() => (window as unknown as { showToast(t: string): void }).showToast('Đã lưu'))
    const toast = page.locator('[data-sonner-toast][data-mounted="true"]').first()
    await toast.waitFor()
    const look = await toast.evaluate((el) => {
      for (const a of el.getAnimations()) a.finish()
      const css = getComputedStyle(el)
      return { background: css.backgroundColor, opacity: css.opacity, backdrop: css.backdropFilter }
    })
    expect(look.background).toMatch(/^rgb\(\d+, \d+, \d+\)$/)
    expect(look.opacity).toBe('1')
    expect(look.backdrop).toBe('none')
  })
})
