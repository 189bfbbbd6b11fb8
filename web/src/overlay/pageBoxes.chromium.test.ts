// @vitest-environment node
// The boxes the overlay page reports for a screen without a compositor, measured by a real engine
// over the whole overlay page: they hold what the page draws (the minimap, the menu) and leave the
// rest of the window to the game; they follow the modes, and stop while the screen is composited.
import type { Page } from 'playwright-core'
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { startTestPages, type TestPages } from '../test/chromium'

let pages: TestPages
let page: Page

beforeAll(async () => {
  pages = await startTestPages(['overlay.html', 'boxes.html'])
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

type Host = {
  host: {
    live(m: unknown): void
    emit(event: string, payload: unknown): void
    invoke(cmd: string, args?: object): Promise<unknown>
    state: { pageBoxes: number[][] | null; screenComposited: boolean }
  }
}

const player = {
  type: 'player',
  steamId: '76561198000000001',
  online: true,
  name: 'Mẫu',
  pos: { x: 0, y: 0, z: 0, yaw: 90, nx: 0.5, ny: 0.5 },
  vitals: { health: [800, 1000], stamina: [60, 100], hunger: [70, 100], thirst: [50, 100], bone: [100, 100] },
  dino: { class: 'Tenontosaurus', growth: 0.62, sex: 'F' },
}

const live = (message: object) => page.evaluate((m) => (window as unknown as Host).host.live({ ...m, t: Date.now() }), message)
const invoke = (cmd: string, args?: object) => page.evaluate(([c, a]) => (window as unknown as Host).host.invoke(c as string, a as object), [cmd, args] as const)
const boxes = () => page.evaluate(() => (window as unknown as Host).host.state.pageBoxes)
const setComposited = (on: boolean) =>
  page.evaluate((c) => {
    const { host } = window as unknown as Host
    host.state.screenComposited = c
    host.emit('shell://composited', c)
  }, on)

const covers = (list: number[][], x: number, y: number) => list.some(([bx, by, w, h]) => x >= bx && x < bx + w && y >= by && y < by + h)
const area = (list: number[][]) => list.reduce((sum, [, , w, h]) => sum + w * h, 0)

async function rect(selector: string) {
  const b = await page.locator(selector).first().boundingBox()
  expect(b, selector).not.toBeNull()
  return b!
}

describe('the boxes the overlay reports without a compositor', () => {
  it('hold the minimap and leave the middle of the game free', async () => {
    await live(player)
    await page.locator('[data-block="Minimap"] canvas').waitFor()
    expect(await boxes()).toBeNull()
    await setComposited(false)
    await expect.poll(boxes).not.toBeNull()
    // Until the boxes stand: the same over two frames, with nothing moving towards an end (while
    // something does, the page measures again every frame).
    await expect
      .poll(() =>
        page.evaluate(async () => {
          const { host } = window as unknown as Host
          const first = JSON.stringify(host.state.pageBoxes)
          await new Promise((frame) => requestAnimationFrame(() => requestAnimationFrame(frame)))
          const moving = document
            .getAnimations()
            .some((a) => a.playState !== 'finished' && a.playState !== 'idle' && Number.isFinite(a.effect?.getComputedTiming().endTime))
          return !moving && JSON.stringify(host.state.pageBoxes) === first
        }),
      )
      .toBe(true)
    const list = (await boxes())!
    const map = await rect('[data-block="Minimap"]')
    for (const [fx, fy] of [[0.1, 0.1], [0.5, 0.5], [0.9, 0.9]]) expect(covers(list, map.x + map.width * fx, map.y + map.height * fy)).toBe(true)
    expect(covers(list, 640, 420)).toBe(false)
    expect(area(list)).toBeLessThan(1280 * 720 * 0.3)
  })

  it('follow the menu as it opens and closes', async () => {
    await setComposited(false)
    await expect.poll(boxes).not.toBeNull()
    await invoke('set_overlay_menu', { on: true })
    const bar = await rect('nav[aria-label="Menu overlay"]')
    const centre = { x: bar.x + bar.width / 2, y: bar.y + bar.height / 2 }
    await expect.poll(async () => covers((await boxes())!, centre.x, centre.y)).toBe(true)
    await invoke('set_overlay_menu', { on: false })
    await expect.poll(async () => covers((await boxes())!, centre.x, centre.y), { timeout: 5000 }).toBe(false)
  })

  it.each([
    ['in the menu', 'set_overlay_menu'],
    ['while blocks are placed', 'set_overlay_edit'],
    ['on the big map', 'set_overlay_bigmap'],
  ])('take the whole window %s, so a click on the empty background stays with the overlay', async (_, command) => {
    await page.evaluate(() => {
      const { state } = (window as unknown as { host: { state: { overlayShown: boolean; auth: { loggedIn: boolean } } } }).host
      state.overlayShown = true
      state.auth.loggedIn = true
    })
    await live(player)
    await setComposited(false)
    await expect.poll(boxes).not.toBeNull()
    await invoke(command, { on: true })
    await expect.poll(boxes).toEqual([[0, 0, 1280, 720]])
    await invoke(command, { on: false })
    await expect.poll(async () => covers((await boxes())!, 640, 420), { timeout: 5000 }).toBe(false)
  })

  it('hold the damage numbers while they fly, and nothing of them once they are gone', async () => {
    await live(player)
    await setComposited(false)
    await expect.poll(boxes).not.toBeNull()
    // Watched in the page frame by frame from the moment the number is sent, so that a slow
    // machine (whose round trips can outlast the number) sees what a fast one does: the report
    // follows the canvas within a frame or two and holds it until it is gone.
    const damage = { type: 'damage', id: 'd1', source: { kind: 'player', steamId: player.steamId }, target: { kind: 'player', steamId: '999' }, amount: 40, fracture: false }
    const canvas = '[data-slot="damage-canvas"]'
    const frames = await page.evaluate(
      ([c, m]) =>
        new Promise<{ covered: boolean; centre: [number, number] }[]>((resolve, reject) => {
          const { host } = window as unknown as Host
          const seen: { covered: boolean; centre: [number, number] }[] = []
          const started = performance.now()
          const step = () => {
            const el = document.querySelector(c as string) as HTMLCanvasElement | null
            if (el && el.width > 0) {
              const r = el.getBoundingClientRect()
              const [x, y] = [r.x + r.width / 2, r.y + r.height / 2]
              const covered = (host.state.pageBoxes ?? []).some(([bx, by, w, h]) => x >= bx && x < bx + w && y >= by && y < by + h)
              seen.push({ covered, centre: [x, y] })
            } else if (seen.length) {
              return resolve(seen)
            }
            if (performance.now() - started > 20_000) return reject(new Error(`the number never went (${seen.length} frames)`))
            requestAnimationFrame(step)
          }
          requestAnimationFrame(step)
          host.live({ ...(m as object), t: Date.now() })
        }),
      [canvas, damage] as const,
    )
    expect(frames.length).toBeGreaterThan(5)
    // The report of a frame reaches the host by the next one at the latest.
    const firstHeld = frames.findIndex((f) => f.covered)
    expect(firstHeld).toBeGreaterThanOrEqual(0)
    expect(firstHeld).toBeLessThanOrEqual(2)
    expect(frames.slice(firstHeld).filter((f) => !f.covered)).toEqual([])
    // Once the number is gone, nothing of it stays.
    const centre = { x: frames[0].centre[0], y: frames[0].centre[1] }
    await expect.poll(async () => covers((await boxes())!, centre.x, centre.y)).toBe(false)
  })

  it('are not measured while the screen is composited', async () => {
    await setComposited(false)
    await expect.poll(boxes).not.toBeNull()
    await setComposited(true)
    await page.evaluate(() => {
      ;(window as unknown as Host).host.state.pageBoxes = null
    })
    // The menu opens, and two frames pass: nothing is reported.
    await invoke('set_overlay_menu', { on: true })
    await page.locator('nav[aria-label="Menu overlay"]').waitFor()
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))))
    expect(await boxes()).toBeNull()
    // Compositing gone again: the boxes are reported afresh, the menu among them.
    await setComposited(false)
    await expect.poll(boxes).not.toBeNull()
  })
})

describe('the boxes around text and fading cards', () => {
  // Vietnamese capitals carry marks over and under the letters; at a tight line height they stand
  // outside the line the engine reports and outside the element's own box.
  const texts = [
    ['a title alone, tight', 'font: 700 44px var(--font-display); line-height: 1', 'BẮT ĐẦU'],
    ['stacked marks on a pill', 'font: 600 24px var(--font-sans); line-height: 0.8; background: rgb(20 30 40)', 'ẪU ẬP Ỗ'],
    ['a small label', 'font: 700 11px var(--font-sans); line-height: 1; letter-spacing: 0.14em', 'TRẬN ĐẤU Ở ĐẦM'],
  ] as const

  it.each(texts)('leave room for the tone marks of %s', async (_, style, text) => {
    await setComposited(false)
    await expect.poll(boxes).not.toBeNull()
    const ink = await page.evaluate(
      async ([css, words]) => {
        await document.fonts.ready
        const el = document.createElement('span')
        el.setAttribute('style', `position: absolute; left: 300px; top: 300px; color: white; ${css}`)
        el.textContent = words
        document.body.append(el)
        await document.fonts.load(getComputedStyle(el).font, words)
        const range = document.createRange()
        range.selectNodeContents(el.firstChild!)
        const line = range.getBoundingClientRect()
        const ctx = document.createElement('canvas').getContext('2d')!
        ctx.font = getComputedStyle(el).font
        const m = ctx.measureText(words)
        // The line's top is the font's ascent over the baseline.
        const baseline = line.top + m.fontBoundingBoxAscent
        return { x: line.left + line.width / 2, top: baseline - m.actualBoundingBoxAscent, bottom: baseline + m.actualBoundingBoxDescent, line: [line.top, line.bottom] }
      },
      [style, text] as const,
    )
    // The marks do reach past the line, or the case shows nothing.
    expect(ink.top < ink.line[0] || ink.bottom > ink.line[1], JSON.stringify(ink)).toBe(true)
    await expect.poll(async () => covers((await boxes())!, ink.x, ink.top + 0.5) && covers((await boxes())!, ink.x, ink.bottom - 0.5)).toBe(true)
  })

  it('let a fading card go once its fade ends, also when the engine leaves the fade out of its list', async () => {
    await setComposited(false)
    await expect.poll(boxes).not.toBeNull()
    const card = { x: 900, y: 500 }
    await page.evaluate(({ x, y }) => {
      // What the engine does now and then: a running transition missing from the page's list.
      document.getAnimations = () => []
      const el = document.createElement('div')
      el.id = 'fading'
      el.setAttribute('style', `position: absolute; left: ${x}px; top: ${y}px; width: 200px; height: 60px; background: rgb(30 40 50); transition: opacity 150ms`)
      document.body.append(el)
    }, card)
    const centre = { x: card.x + 100, y: card.y + 30 }
    await expect.poll(async () => covers((await boxes())!, centre.x, centre.y)).toBe(true)
    await page.evaluate(() => new Promise<void>((resolve) => {
      const el = document.getElementById('fading')!
      el.addEventListener('transitionend', () => resolve(), { once: true })
      el.style.opacity = '0'
    }))
    await expect.poll(async () => covers((await boxes())!, centre.x, centre.y)).toBe(false)
  })
})

describe('the boxes measured again after a change', () => {
  type Measured = { kept: number[][]; fresh: number[][]; looked: number; lookedFresh: number }
  type Fixture = { boxes: { measure(): Measured; fixture: HTMLElement } }

  // Parts laid out apart (absolute): one below an element in the flow, one inside a wrapper whose
  // class hides part of it (keeping its place, so the part stays as large), one with a box that an
  // animation moves (a transform, so the part stays where it is).
  const fixture = `
    <style>
      .part { position: absolute; font: 14px sans-serif; }
      .pill { background: rgb(20 30 40); padding: 2px 6px; }
      .off .inner { visibility: hidden; }
    </style>
    <div id="a" class="part" style="left: 10px; top: 10px"><span class="pill" id="a-text">12 m</span><div>caption</div></div>
    <div id="b" class="part" style="left: 300px; top: 10px"><div class="pill">one</div><div class="pill" id="b2">two</div><span>text</span></div>
    <div id="flow" style="height: 40px"></div>
    <div id="c" class="part"><span class="pill">below the flow</span></div>
    <div id="w"><div id="e" class="part" style="left: 600px; top: 10px"><span class="pill inner">hidden with its wrapper</span> <span class="pill">stays</span></div></div>
    <div id="f" class="part" style="left: 10px; top: 300px"><div class="pill" id="slide">x</div></div>`

  const slideHalfWay = () => {
    const slide = document.getElementById('slide')!.animate([{ transform: 'none' }, { transform: 'translateX(400px)' }], { duration: 1000 })
    slide.pause()
    slide.currentTime = 500
  }
  // What changes, and what went before the first measure.
  const changes: [string, () => void, (() => void)?][] = [
    ['text inside one part grows', () => (document.getElementById('a-text')!.textContent = '1.234 m to the next point')],
    ['an element in the flow above a part grows', () => (document.getElementById('flow')!.style.height = '120px')],
    ['a wrapper takes a class that hides part of what it holds', () => (document.getElementById('w')!.className = 'off')],
    ['a part moves', () => (document.getElementById('b')!.style.left = '500px')],
    ['an element leaves', () => document.getElementById('b2')!.remove()],
    ['an animation moves a box, with no change to the page', slideHalfWay],
    ['an animation ends, leaving the box where it was before', () => document.getAnimations().forEach((a) => a.finish()), slideHalfWay],
  ]

  const measure = (tab: Page) => tab.evaluate(() => (window as unknown as Fixture).boxes.measure())

  it.each(changes)('follow it when %s', async (_, change, first = () => {}) => {
    const tab = await pages.open('boxes.html')
    await tab.evaluate((html) => ((window as unknown as Fixture).boxes.fixture.innerHTML = html), fixture)
    await tab.evaluate(first)
    const before = await measure(tab)
    expect(before.kept).toEqual(before.fresh)
    await tab.evaluate(change)
    const after = await measure(tab)
    // The change shows in the boxes, and the measurer that kept what it could sees it too.
    expect(after.fresh).not.toEqual(before.fresh)
    expect(after.kept).toEqual(after.fresh)
    await tab.close()
  })

  it('look again only at the parts a change may have reached', async () => {
    const tab = await pages.open('boxes.html')
    await tab.evaluate((html) => ((window as unknown as Fixture).boxes.fixture.innerHTML = html), fixture)
    await measure(tab)
    const still = await measure(tab)
    expect(still.kept).toEqual(still.fresh)
    // Only the elements in the flow that lead to the parts, not what the parts hold.
    expect(still.looked).toBeLessThanOrEqual(4)
    await tab.evaluate(() => (document.getElementById('a-text')!.textContent = '80 m'))
    const one = await measure(tab)
    expect(one.kept).toEqual(one.fresh)
    expect(one.looked).toBeGreaterThan(still.looked)
    expect(one.looked).toBeLessThan(one.lookedFresh / 2)
    await tab.close()
  })
})
