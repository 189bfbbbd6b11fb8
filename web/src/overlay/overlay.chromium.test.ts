// @vitest-environment node
// The whole overlay page laid out by a real engine: blocks, top-centre cards, toasts and menu
// panels kept apart from each other, as a player sees them over the game. Screenshots go to
// build/e2e-artifacts for a look.
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import type { Page } from 'playwright-core'
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import type { Settings } from '../ipc/types'
import { decodePng } from '../../e2e/support/png'
import { startTestPages, type TestPages } from '../test/chromium'

const artifacts = process.env.ORVANE_E2E_ARTIFACTS ?? fileURLToPath(new URL('../../../build/e2e-artifacts', import.meta.url))

interface Box {
  x: number
  y: number
  width: number
  height: number
}

let pages: TestPages
let page: Page

beforeAll(async () => {
  mkdirSync(artifacts, { recursive: true })
  pages = await startTestPages(['overlay.html'])
}, 90_000)

afterAll(async () => {
  await pages?.close()
})

beforeEach(async () => {
  await page?.close()
  page = await pages.open('overlay.html')
  await page.setViewportSize({ width: 1280, height: 720 })
  await page.waitForFunction(() => document.querySelector('[data-overlay-layer]') !== null)
}, 40_000)

type HostWindow = { host: { live(m: unknown): void; invoke(cmd: string, args?: object): Promise<unknown>; state: { settings: Settings } } }

const live = (message: object) => page.evaluate((m) => (window as unknown as HostWindow).host.live({ ...m, t: Date.now() }), message)
const invoke = (cmd: string, args?: object) => page.evaluate(([c, a]) => (window as unknown as HostWindow).host.invoke(c as string, a as object), [cmd, args] as const)
const saved = () => page.evaluate(() => (window as unknown as HostWindow).host.state.settings)

/** Saves the settings changed by `edit`, as the launcher's settings page would. */
async function changeSettings(edit: (s: Settings) => void) {
  const s = await saved()
  edit(s)
  await invoke('save_settings', { settings: s })
}

async function box(selector: string): Promise<Box> {
  const b = await page.locator(selector).first().boundingBox()
  expect(b, selector).not.toBeNull()
  return b!
}

/**
 * Until the parts in `selectors` (CSS, the first match of each) stand still: their boxes the same
 * over two frames, and no motion that ends under way on them, in them or around them (a long one
 * that the page's frame pump moves by hand included).
 */
async function settled(...selectors: string[]) {
  await expect
    .poll(
      () =>
        page.evaluate(async (sels) => {
          const els = sels.map((s) => document.querySelector(s))
          const boxes = () => JSON.stringify(els.map((e) => e?.getBoundingClientRect()))
          const first = boxes()
          await new Promise((frame) => requestAnimationFrame(() => requestAnimationFrame(frame)))
          const moving = document.getAnimations().some((a) => {
            const target = (a.effect as KeyframeEffect | null)?.target
            return (
              a.playState !== 'finished' &&
              a.playState !== 'idle' &&
              Number.isFinite(a.effect?.getComputedTiming().endTime) &&
              !!target &&
              els.some((e) => e && (e.contains(target) || target.contains(e)))
            )
          })
          return !moving && boxes() === first
        }, selectors),
      { message: `${selectors.join(', ')} at rest`, timeout: 10_000 },
    )
    .toBe(true)
}

const overlap = (a: Box, b: Box) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height

const player = {
  type: 'player',
  steamId: '76561198000000001',
  online: true,
  name: 'Mẫu',
  pos: { x: 0, y: 0, z: 0, yaw: 90, nx: 0.5, ny: 0.5 },
  vitals: { health: [800, 1000], stamina: [60, 100], hunger: [70, 100], thirst: [50, 100], bone: [100, 100] },
  dino: { class: 'Tenontosaurus', growth: 0.62, sex: 'F' },
}

/** Opens the menu in a 1280 x 800 window in the given layout, with no panel open yet. */
async function openMenuIn(mode: 'simple' | 'detail') {
  await page.evaluate(
    (m) => localStorage.setItem('orvane.overlay.panels', JSON.stringify({ modeV: 2, mode: m, open: [], pinned: [], moved: [], pos: {}, slots: [null] })),
    mode,
  )
  await page.reload()
  await page.setViewportSize({ width: 1280, height: 800 })
  await page.waitForFunction(() => document.querySelector('[data-overlay-layer]') !== null)
  await invoke('set_overlay_menu', { on: true })
}

/** A fight a minute from its end, two against one. */
const fight = (id: string, now: number) => ({
  type: 'battle',
  id,
  phase: 'fight',
  myTeam: 0,
  fightAt: now - 5000,
  endAt: now + 60_000,
  teams: [
    { players: [{ name: 'Mẫu', alive: true, hpPct: 80 }, { name: 'An', alive: true, hpPct: 60 }] },
    { players: [{ name: 'Quốc Bảo', alive: true, hpPct: 40 }] },
  ],
})

describe('the overlay laid out in a real engine', () => {
  it('moves the stats card off the minimap once a settings change puts it there', async () => {
    await changeSettings((s) => {
      s.overlay.stats.attach = false
    })
    await live(player)
    const stats = '[data-block="Chỉ số"]'
    const map = '[data-block="Minimap"]'
    await page.locator(stats).waitFor()
    const before = await saved()
    // A bigger minimap grows down over the stats card below it.
    await changeSettings((s) => {
      s.overlay.minimap.size = 320
    })
    await page.waitForFunction(
      ({ stats, map }) => {
        const a = document.querySelector(map)!.getBoundingClientRect()
        const b = document.querySelector(stats)!.getBoundingClientRect()
        return a.width === 320 && b.top >= a.bottom
      },
      { stats, map },
    )
    const m = await box(map)
    const s = await box(stats)
    expect(s.y - (m.y + m.height)).toBe(14)
    // Kept in its corner, and saved with the settings.
    expect(s.x + s.width).toBe(m.x + m.width)
    await expect.poll(async () => (await saved()).overlay.stats.place).not.toEqual(before.overlay.stats.place)
    expect((await saved()).overlay.stats.place).toMatchObject({ anchor: 'top-right', offsetX: before.overlay.stats.place.offsetX })
    await page.screenshot({ path: join(artifacts, 'overlay-keep-away.png') })
  })

  it('keeps the kill feed and the fight strip below the open menu’s bar, which stands over their own places', async () => {
    await openMenuIn('detail')
    await changeSettings((s) => {
      s.overlay.kills = true
    })
    await live(player)
    const bar = await box('nav[aria-label="Menu overlay"]')
    const feed = '[data-block="Kill feed"] [data-kill]'
    const strip = '[data-battle-strip]'
    const clear = async (part: string) => {
      await page.locator(part).first().waitFor()
      await expect.poll(async () => overlap(await box(part), bar), { message: `${part} under the bar` }).toBe(false)
    }
    // The feed alone, then with the strip, which it moves below.
    await live({ type: 'kill', id: 'k2', cause: 'player', killer: { kind: 'player', name: 'Quốc Bảo', class: 'Carnotaurus' }, victim: { kind: 'player', name: 'Thảo Vy' } })
    await clear(feed)
    await live(fight('b3', Date.now()))
    await clear(strip)
    await expect.poll(async () => overlap(await box(strip), await box(feed)), { message: 'strip over the kill feed' }).toBe(false)
    await page.screenshot({ path: join(artifacts, 'overlay-top-lane-menu.png') })
  })

  it('stacks the restart banner, the fight strip and the kill feed at the top without covering each other', async () => {
    await changeSettings((s) => {
      s.overlay.kills = true
    })
    await live(player)
    const now = Date.now()
    await live({ type: 'kill', id: 'k1', cause: 'player', killer: { kind: 'player', name: 'Quốc Bảo', class: 'Carnotaurus' }, victim: { kind: 'player', name: 'Thảo Vy' } })
    await live({ type: 'server', name: 'Orvane #1', online: 87, maxPlayers: 120, map: 'Gateway', reachable: true, restart: { at: now + 200_000, kind: 'schedule' } })
    await live(fight('b1', now))
    const banner = '[role="alert"]'
    const strip = '[data-battle-strip]'
    const feed = '[data-block="Kill feed"]'
    await page.locator(strip).waitFor()
    await page.getByText('Quốc Bảo').first().waitFor()
    // Moves ease in over 200 ms.
    await settled(banner, strip, `${feed} [data-kill]`)
    const cards = { banner: await box(banner), strip: await box(strip), feed: await box(`${feed} [data-kill]`) }
    await page.screenshot({ path: join(artifacts, 'overlay-top-lane.png') })
    expect(overlap(cards.banner, cards.strip), 'banner over the strip').toBe(false)
    expect(overlap(cards.strip, cards.feed), 'strip over the kill feed').toBe(false)
    expect(overlap(cards.banner, cards.feed), 'banner over the kill feed').toBe(false)
    // The fight over, the feed goes back to its own place; the stored place never changed.
    await live({ type: 'battle', id: 'b1', phase: 'idle' })
    await page.locator(strip).waitFor({ state: 'detached' })
    await settled(`${feed} [data-kill]`, banner)
    const alone = await box(`${feed} [data-kill]`)
    expect(alone.y).toBeLessThan(cards.feed.y)
    expect(overlap(await box(banner), alone)).toBe(false)
    expect((await saved()).overlay.killsPos).toEqual({ x: 0, y: 24 })
  })

  it('shows the honeycomb meters in the menu while the player is not in the game', async () => {
    // Out of the game the honeycomb's endless motion stands still; its meters must still come in.
    await changeSettings((s) => {
      s.overlay.stats.enabled = true
      s.overlay.stats.attach = true
      s.overlay.stats.attachStyle = 'hex'
    })
    await invoke('set_overlay_menu', { on: true })
    const meters = page.locator('[data-slot="hud-hex"] [role="meter"]')
    await meters.first().waitFor()
    expect(await meters.count()).toBeGreaterThan(3)
    await expect
      .poll(() => meters.evaluateAll((all) => all.filter((m) => getComputedStyle(m).opacity !== '1').map((m) => m.getAttribute('aria-label'))), { timeout: 5000 })
      .toEqual([])
    await page.screenshot({ path: join(artifacts, 'overlay-hex-menu-out-of-game.png') })
    // The waves and bubbles stay still meanwhile.
    const moving = await page.evaluate(() =>
      document
        .querySelector('[data-slot="hud-hex"]')!
        .getAnimations({ subtree: true })
        .filter((a) => a.playState === 'running' && a.effect?.getComputedTiming().endTime === Infinity).length,
    )
    expect(moving).toBe(0)
  })

  it('hands none of the variables an element sets in its own style down to its content', async () => {
    // Each change of a variable that the content inherits, a new element with one included, costs
    // the engine another copy of the style of everything below it, kept for as long as the page
    // lives. The toast list's variables are read by its toasts (each takes the front toast's height
    // for itself), so below the list it is the toasts' content that must not inherit them, except
    // the list's constants (its width, gap, colours and small-screen offsets); its offsets from the
    // window's edges move with a banner or a card.
    await changeSettings((s) => {
      s.overlay.kills = true
      s.overlay.stats.enabled = true
      s.overlay.stats.attach = true
      s.overlay.stats.attachStyle = 'hex'
    })
    await live(player)
    await live({ type: 'kill', id: 'k1', cause: 'player', killer: { kind: 'player', name: 'Quốc Bảo', class: 'Carnotaurus' }, victim: { kind: 'player', name: 'Thảo Vy' } })
    await live({ type: 'card', shareId: 'c1', expiresAt: Date.now() + 60_000, from: { name: 'Lan Anh', class: 'Tenontosaurus', growth: 0.6 }, card: { birth: '', team: '', motto: '', avatar: 'dino' } })
    const handedDown = () =>
      page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>('[style]')].flatMap((el) => {
          const list = el.matches('[data-sonner-toaster]')
          const constant = /^--(width|gap|normal-[a-z]+|border-radius|mobile-offset-[a-z]+)$/
          const names = [...el.style].filter((n) => n.startsWith('--') && !(list && constant.test(n)))
          const content = [...el.querySelectorAll(list ? '[data-sonner-toast] *' : '*')]
          const reached = names.filter((n) => content.some((c) => getComputedStyle(c).getPropertyValue(n) !== ''))
          return reached.map((n) => `${n} on ${el.getAttribute('data-kill') !== null ? 'a kill' : el.tagName.toLowerCase()}`)
        }),
      )
    // What sets them: the kill feed's entries, the honeycomb's particles and waves, the toasts.
    await page.locator('[data-kill] svg').first().waitFor()
    await page.locator('[data-slot="hud-hex"] [style*="--sway"] > *').first().waitFor()
    await page.locator('[data-sonner-toast] [data-profile-card], [data-sonner-toast] *').first().waitFor()
    expect([...new Set(await handedDown())]).toEqual([])
  })

  it('keeps the edit bar’s “Xong” clear of a toast in the bottom corner', async () => {
    await page.setViewportSize({ width: 1024, height: 640 })
    await changeSettings((s) => {
      s.overlay.notifyAt = 'bottom-right'
    })
    await invoke('set_overlay_edit', { on: true })
    await page.getByRole('button', { name: 'Xong' }).waitFor()
    await live({ type: 'notify', id: 7, kind: 'admin', title: 'Sự kiện cuối tuần', body: 'Gấp đôi điểm săn mồi từ 20:00 đến 23:00 tối nay.' })
    const toast = '[data-sonner-toast]'
    await page.locator(toast).waitFor()
    await settled(toast, '[data-layer="menuBar"]')
    const done = await box('button:has-text("Xong")')
    await page.screenshot({ path: join(artifacts, 'overlay-edit-toast.png') })
    expect(overlap(await box(toast), done)).toBe(false)
    // The button still takes the click.
    await page.getByRole('button', { name: 'Xong' }).click()
    await expect.poll(() => page.evaluate(() => (window as unknown as { host: { state: { modes: { edit: boolean } } } }).host.state.modes.edit)).toBe(false)
  })

  it('fades the contents of a toast collapsed behind the front one', async () => {
    await page.evaluate(() => ((window as unknown as { host: { state: { overlayShown: boolean } } }).host.state.overlayShown = true))
    for (const [shareId, name] of [
      ['c1', 'Lan Anh'],
      ['c2', 'Quốc Bảo'],
    ]) {
      await live({ type: 'card', shareId, expiresAt: Date.now() + 60_000, from: { name, class: 'Tenontosaurus', growth: 0.6 }, card: { birth: '', team: '', motto: '', avatar: 'dino' } })
    }
    // The opacity of each toast's contents, front toast first.
    const faded = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('[data-sonner-toast]')]
          .sort((a, b) => Number(b.getAttribute('data-front') === 'true') - Number(a.getAttribute('data-front') === 'true'))
          .map((t) => Math.min(...[...t.children].map((c) => Number(getComputedStyle(c).opacity)))),
      )
    await page.waitForFunction(() => document.querySelectorAll('[data-sonner-toast]').length === 2)
    await expect.poll(faded, { timeout: 5000 }).toEqual([1, 0])
    await page.screenshot({ path: join(artifacts, 'overlay-toasts-collapsed.png') })

    // The stack's own variables stay on each toast: its content inherits none of them (each change
    // of one it inherited would cost the engine another copy of the content's style), while the
    // toast itself still reads them to stand scaled down behind the front one.
    const stack = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('[data-sonner-toast]')].map((t) => {
        const names = [...new Set([...t.style].filter((n) => n.startsWith('--')).concat(['--y', '--lift', '--lift-amount', '--scale', '--front-toast-height']))]
        const own = getComputedStyle(t)
        const front = t.getAttribute('data-front') === 'true'
        return {
          front,
          scale: new DOMMatrix(own.transform).a,
          height: t.getBoundingClientRect().height,
          frontHeight: own.getPropertyValue('--front-toast-height').trim(),
          // Only a toast behind the front one is scaled.
          unset: names.filter((n) => own.getPropertyValue(n).trim() === '' && !(front && n === '--scale')),
          inherited: [...t.querySelectorAll('*')].flatMap((c) => names.filter((n) => getComputedStyle(c).getPropertyValue(n) !== '')),
          names,
        }
      }),
    )
    expect(stack).toHaveLength(2)
    for (const t of stack) {
      expect(t.names).toEqual(expect.arrayContaining(['--index', '--offset', '--z-index']))
      expect(t.unset, 'variables the toast itself has').toEqual([])
      expect([...new Set(t.inherited)], 'variables its content inherits').toEqual([])
    }
    expect(stack.find((t) => t.front)?.scale).toBeCloseTo(1, 3)
    expect(stack.find((t) => !t.front)?.scale).toBeCloseTo(0.95, 3)
    // Each toast still has the front one's height, which the one behind takes.
    const front = stack.find((t) => t.front)!
    for (const t of stack) expect(t.frontHeight).toBe(`${front.height / front.scale}px`)
  }, 30_000)

  it('keeps the panel behind a card opened over the menu from reading through the card’s gaps', async () => {
    await openMenuIn('detail')
    await page.getByRole('button', { name: 'Hiển thị' }).click()
    await page.waitForFunction(() => document.querySelector('section[data-menu-panel="overlay"][data-shown="true"]') !== null)
    await live({ type: 'card', shareId: 'c1', expiresAt: Date.now() + 60_000, from: { name: 'Lan Anh', class: 'Tenontosaurus', growth: 0.6 }, card: { birth: '', team: '', motto: '', avatar: 'dino' } })
    await page.evaluate(() => (window as unknown as { host: { emit(e: string, p: unknown): void } }).host.emit('overlay://hotkey', 'cardOpen'))
    const dialog = page.getByRole('dialog', { name: 'Thẻ hồ sơ được chia sẻ' })
    await dialog.waitFor()
    // The card, the panel and its frame at rest (the toasts in their corner may still move).
    const still = () =>
      page.waitForFunction(() =>
        document
          .getAnimations()
          .filter((a) => !((a.effect as KeyframeEffect).target as Element | null)?.closest('[data-sonner-toast]'))
          .every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity),
      )
    await still()
    // The face fills the card's box, whatever scale the card's entrance started from.
    const fill = await dialog.evaluate((d) => {
      const card = d.querySelector('[data-profile-card]')!
      return [card.getBoundingClientRect().width, card.firstElementChild!.getBoundingClientRect().width].map(Math.round)
    })
    expect(fill[1], 'the face’s width in a card this wide').toBe(fill[0])
    // The rows between the card, its countdown strip and its footer, across the card's width.
    const gaps = await dialog.evaluate((d) => {
      const card = d.querySelector('[data-profile-card]')!.getBoundingClientRect()
      const strip = (d.querySelector('[data-profile-card]')!.nextElementSibling as HTMLElement).getBoundingClientRect()
      const footer = (d.querySelector('[data-profile-card]')!.nextElementSibling!.nextElementSibling as HTMLElement).getBoundingClientRect()
      const row = (top: number, bottom: number) => ({ x: Math.ceil(card.left), y: Math.ceil(top), width: Math.floor(card.width), height: Math.floor(bottom) - Math.ceil(top) })
      return [row(card.bottom, strip.top), row(strip.bottom, footer.top)]
    })
    for (const g of gaps) expect(g.height, 'a gap between the card’s parts').toBeGreaterThan(2)
    // The panel lies behind the gaps, so something could read through.
    const behind = await page.evaluate(
      (g) => g.map((r) => document.elementsFromPoint(r.x + r.width / 2, r.y + r.height / 2).some((e) => e.matches('section[data-menu-panel="overlay"]'))),
      gaps,
    )
    expect(behind).toEqual([true, true])
    const shot = async () => Promise.all(gaps.map(async (clip) => decodePng(await page.screenshot({ clip }))))
    const overPanel = await shot()
    await page.screenshot({ path: join(artifacts, 'overlay-card-over-panel.png') })
    // With the menu closed nothing lies behind; the gaps must look just the same.
    await invoke('set_overlay_menu', { on: false })
    await page.waitForFunction(() => document.querySelector('section[data-menu-panel][data-shown="true"]') === null)
    await still()
    const overNothing = await shot()
    const differing = gaps.map((g, i) => {
      let count = 0
      for (let y = 0; y < g.height; y++)
        for (let x = 0; x < g.width; x++) if (overPanel[i].rgb(x, y).some((c, k) => Math.abs(c - overNothing[i].rgb(x, y)[k]) > 2)) count++
      return count
    })
    expect(differing, 'pixels of the gaps that change with what lies behind').toEqual([0, 0])
  }, 40_000)

  it('lifts the kill feed over the restart banner and the fight strip while it is being placed', async () => {
    await changeSettings((s) => {
      s.overlay.kills = true
    })
    await live(player)
    const now = Date.now()
    await live({ type: 'server', name: 'Orvane #1', online: 87, maxPlayers: 120, map: 'Gateway', reachable: true, restart: { at: now + 200_000, kind: 'schedule' } })
    await live(fight('b2', now))
    await page.locator('[data-battle-strip]').waitFor()
    await invoke('set_overlay_edit', { on: true })
    const feed = '[data-block="Kill feed"]'
    await page.locator(`${feed}.cursor-move`).waitFor()
    await settled(feed, '[role="alert"]', '[data-battle-strip]')
    const frame = await box(feed)
    // Placed at its own place at the top, where the banner and the strip stand in play.
    expect(overlap(frame, await box('[role="alert"]')) || overlap(frame, await box('[data-battle-strip]'))).toBe(true)
    // Which is drawn over which: the z-index of each one's layer under the overlay's root (the
    // banner and the strip take no pointer, so a hit test would look through them).
    const layerZ = (sel: string) =>
      page.evaluate((q) => {
        let el = document.querySelector(q)!
        while (el.parentElement && !el.parentElement.matches('[data-overlay-layer]')) el = el.parentElement
        return Number(getComputedStyle(el).zIndex)
      }, sel)
    const feedZ = await layerZ(feed)
    expect(feedZ).toBeGreaterThan(await layerZ('[role="alert"]'))
    expect(feedZ).toBeGreaterThan(await layerZ('[data-battle-strip]'))
  })

  it('hides the battle’s summon countdown under a menu panel opened over it', async () => {
    await openMenuIn('detail')
    await page.getByRole('button', { name: 'Hiển thị' }).click()
    const panel = 'section[data-menu-panel="overlay"]'
    await page.waitForFunction((p) => document.querySelector(`${p}[data-shown="true"]`) !== null, panel)
    await live({ type: 'battle', id: 'b3', phase: 'summon', summonAt: Date.now() + 60_000, teams: [] })
    const count = page.getByText('Vào đấu trường Battle sau')
    await count.waitFor()
    // The countdown lies under the panel, so it could read through.
    const under = await count.evaluate((c, p) => {
      const r = c.parentElement!.getBoundingClientRect()
      return document.elementsFromPoint(r.left + r.width / 2, r.top + r.height / 2).some((e) => e.matches(p))
    }, panel)
    expect(under).toBe(true)
    const still = () => page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity))
    await still()
    const clip = await box(panel)
    const over = decodePng(await page.screenshot({ clip }))
    await page.screenshot({ path: join(artifacts, 'overlay-panel-over-summon.png') })
    await live({ type: 'battle', id: 'b3', phase: 'idle' })
    await count.waitFor({ state: 'detached' })
    await still()
    const alone = decodePng(await page.screenshot({ clip }))
    let differing = 0
    for (let y = 0; y < over.height; y++) for (let x = 0; x < over.width; x++) if (over.rgb(x, y).some((c, k) => Math.abs(c - alone.rgb(x, y)[k]) > 2)) differing++
    expect(differing, 'pixels of the panel that change with the countdown behind it').toBe(0)
  }, 40_000)

  it('places a panel sized by its content again once its real height is known', async () => {
    await openMenuIn('simple')
    await page.getByRole('button', { name: 'Kill feed' }).click()
    await page.getByRole('button', { name: 'Hiển thị' }).click()
    await page.locator('[data-menu-panel="overlay"][data-shown="true"]').waitFor()
    await settled('[data-menu-panel="kills"]', '[data-menu-panel="overlay"]')
    const kills = await box('[data-menu-panel="kills"]')
    const display = await box('[data-menu-panel="overlay"]')
    await page.screenshot({ path: join(artifacts, 'overlay-menu-simple.png') })
    expect(display.height).toBeGreaterThan(360)
    expect(overlap(kills, display)).toBe(false)
    expect(display.y + display.height).toBeLessThanOrEqual(800)
  })

  it.each([
    [1280, 720, 'arcRings'],
    [1280, 720, 'compass'],
    [1600, 900, 'arcRings'],
    [1920, 1080, 'bars'],
    // A game in a half-screen tile: the centred banner and strip would reach over the HUD.
    [800, 1000, 'bars'],
    [800, 1000, 'compass'],
  ])('at %i x %i keeps the fight strip and the restart banner off the %s HUD, a toast off the strip and the banner off the big map', async (width, height, preset) => {
    await page.setViewportSize({ width, height })
    await changeSettings((s) => {
      s.overlay.hud.mode = 'preset'
      s.overlay.hud.preset = preset
    })
    const stored = (await saved()).overlay.hud.place
    await live(player)
    const now = Date.now()
    await live({ type: 'server', name: 'Orvane #1', online: 87, maxPlayers: 120, map: 'Gateway', reachable: true, restart: { at: now + 200_000, kind: 'schedule' } })
    await live(fight('b2', now))
    await live({ type: 'notify', id: 77, kind: 'admin', title: 'Sự kiện săn mồi tối nay', body: '20:00 ở Đầm Lầy Bắc.' })
    const hud = '[data-block="HUD"]'
    const strip = '[data-battle-strip]'
    await page.locator(hud).waitFor()
    await page.locator(strip).waitFor()
    // Moves ease in over 200 ms.
    await settled(hud, `${hud} [data-slot="hud-side"]`, strip, '[role="alert"]', '[data-sonner-toast]')
    await page.screenshot({ path: join(artifacts, `overlay-strip-${preset}-${width}x${height}.png`) })
    // The HUD with the text column it sets beside its frame.
    for (const part of [hud, `${hud} [data-slot="hud-side"]`]) {
      expect(overlap(await box(part), await box(strip)), `strip over ${part}`).toBe(false)
      expect(overlap(await box(part), await box('[role="alert"]')), `banner over ${part}`).toBe(false)
    }
    expect(overlap(await box('[role="alert"]'), await box(strip)), 'banner over the strip').toBe(false)
    expect(overlap(await box('[data-sonner-toast]'), await box(strip)), 'toast over the strip').toBe(false)
    for (const b of [await box(strip), await box('[role="alert"]')]) expect(b.x >= 0 && b.x + b.width <= width, 'inside the window').toBe(true)

    await page.evaluate(() => ((window as unknown as { host: { state: { overlayShown: boolean } } }).host.state.overlayShown = true))
    await invoke('set_overlay_bigmap', { on: true })
    const map = '[data-layer="bigMap"] [data-slot="big-map"]'
    await page.locator(map).waitFor()
    await settled(map, '[role="alert"]')
    await page.screenshot({ path: join(artifacts, `overlay-bigmap-banner-${width}x${height}.png`) })
    expect(overlap(await box('[role="alert"]'), await box(map)), 'banner over the big map').toBe(false)
    expect((await saved()).overlay.hud.place).toEqual(stored)
  }, 40_000)

  it('grows and moves the detail frame to its panel’s content, and scrolls the panel only once the frame has settled', async () => {
    await openMenuIn('detail')
    // The frame, the shown panel's scroll box and the height its content asks for.
    const look = () =>
      page.evaluate(() => {
        const f = document.querySelector<HTMLElement>('[data-detail-frame]')!
        const r = f.getBoundingClientRect()
        const panel = document.querySelector('section[data-menu-panel][data-shown="true"]')
        const scroll = panel?.querySelector<HTMLElement>('[data-detail-scroll]')
        return {
          top: r.top,
          height: f.offsetHeight,
          overflow: scroll ? getComputedStyle(scroll).overflowY : null,
          wanted: scroll ? 44 + 40 + 2 + (scroll.firstElementChild as HTMLElement).offsetHeight : null,
        }
      })
    const clickThenLook = (title: string) =>
      page.evaluate((t) => {
        const b = [...document.querySelectorAll('nav[aria-label="Menu overlay"] button')].find((e) => e.getAttribute('aria-label') === t) as HTMLElement
        b.click()
        return new Promise<string[]>((resolve) =>
          requestAnimationFrame(() => requestAnimationFrame(() => {
            const f = document.querySelector('[data-detail-frame]')!
            resolve(f.getAnimations().map((a) => (a as CSSTransition).transitionProperty))
          })),
        )
      }, title)
    const settledAt = async (limit: number) => {
      await page.waitForFunction(
        (lim) => {
          const f = document.querySelector<HTMLElement>('[data-detail-frame]')!
          const scroll = document.querySelector('section[data-menu-panel][data-shown="true"] [data-detail-scroll]') as HTMLElement | null
          if (!scroll || f.getAnimations().length > 0 || getComputedStyle(scroll).overflowY !== 'auto') return false
          const wanted = 86 + (scroll.firstElementChild as HTMLElement).offsetHeight
          return f.offsetHeight === Math.min(lim, wanted)
        },
        limit,
        { timeout: 10_000 },
      )
      return look()
    }
    // 800 high: frames up to 632 px.
    const limit = 632

    // First shown: only the fade and zoom play, not a growth from some earlier size.
    const first = await clickThenLook('Voice')
    expect(first.filter((p) => p === 'height' || p === 'top')).toEqual([])
    const voice = await settledAt(limit)
    expect(voice.top).toBeCloseTo((800 - voice.height) / 2, 0)

    // Another panel: the frame grows and moves to it over 220 ms, its panel not scrolling meanwhile.
    // Each transition is seen as it starts, with the shown panel's scrolling at that moment, so a
    // slow machine that paints late still sees them.
    await page.evaluate(() => {
      const f = document.querySelector<HTMLElement>('[data-detail-frame]')!
      const seen: string[] = []
      ;(window as unknown as { frameMoves: string[] }).frameMoves = seen
      f.addEventListener('transitionrun', (e) => {
        if (e.target !== f) return
        const a = f.getAnimations().find((x) => (x as CSSTransition).transitionProperty === e.propertyName)
        const scroll = document.querySelector('section[data-menu-panel][data-shown="true"] [data-detail-scroll]') as HTMLElement | null
        seen.push(`${e.propertyName} ${(a?.effect?.getTiming().duration as number) ?? 0} ${scroll ? getComputedStyle(scroll).overflowY : 'none'}`)
      })
      const b = [...document.querySelectorAll('nav[aria-label="Menu overlay"] button')].find((e) => e.getAttribute('aria-label') === 'Hiển thị') as HTMLElement
      b.click()
    })
    await page.waitForFunction(() => document.querySelector('section[data-menu-panel="overlay"][data-shown="true"]') !== null)
    await page.screenshot({ path: join(artifacts, 'overlay-detail-frame-moving.png') })
    const display = await settledAt(limit)
    const moves = await page.evaluate(() => (window as unknown as { frameMoves: string[] }).frameMoves)
    expect(moves).toEqual(expect.arrayContaining(['height 220 hidden', 'top 220 hidden']))
    await page.screenshot({ path: join(artifacts, 'overlay-detail-frame.png') })
    expect(display.height).not.toBe(voice.height)
    expect(display.top).toBeCloseTo((800 - display.height) / 2, 0)
  }, 40_000)
})
