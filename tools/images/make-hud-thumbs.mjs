#!/usr/bin/env node
// The HUD chooser's preview images (480 x 270): each preset and each attach style drawn by the
// pages' own components over a stand-in game picture (web/src/test/pages/hud.html), with the
// sample player and motion turned off, in Debian's Chromium, and written as lossless WebP.
// The output is committed; run this again when a preset's look changes (npm ci in web/ first),
// naming the pictures to draw again, or none for all:
//   node tools/images/make-hud-thumbs.mjs [attach hex ...]
// The operator may replace web/public/hud-thumbs/*.webp with real artwork of the same size.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { encodeWebp } from './webp.mjs'

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..')
const web = join(root, 'web')
const fromWeb = createRequire(join(web, 'package.json'))
const load = (name) => import(pathToFileURL(fromWeb.resolve(name)).href)
const { build, preview } = await load('vite')
const playwright = await load('playwright-core')
const chromium = playwright.chromium ?? playwright.default.chromium

const W = 480
const H = 270
const OUT = join(web, 'public', 'hud-thumbs')
// Each picture is framed on the HUD it shows, over a 1280 x 720 game. The attach styles are drawn
// at twice the pixels: framed closely on the game's HUD corner, they are enlarged.
const KINDS = ['compass', 'compassArc', 'bars', 'arcRings', 'attach', 'hex']
const VIEW = { width: 1280, height: 720 }
const isAttach = (kind) => kind === 'attach' || kind === 'hex'
const asked = process.argv.slice(2)
const unknown = asked.filter((k) => !KINDS.includes(k))
if (unknown.length > 0) throw new Error(`no such picture: ${unknown.join(', ')} (one of ${KINDS.join(', ')})`)
const kinds = asked.length > 0 ? asked : KINDS

const outDir = mkdtempSync(join(tmpdir(), 'orvane-hud-thumbs-'))
const configFile = join(web, 'vite.config.ts')
let server
let browser
try {
  await build({
    configFile,
    root: web,
    logLevel: 'silent',
    build: { outDir, emptyOutDir: true, rolldownOptions: { input: { hud: join(web, 'src/test/pages/hud.html') } } },
  })
  server = await preview({ configFile, root: web, logLevel: 'silent', build: { outDir }, preview: { host: '127.0.0.1', port: 0, strictPort: false } })
  const base = server.resolvedUrls.local[0]
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--font-render-hinting=none', '--disable-lcd-text', '--force-color-profile=srgb'],
  })
  const tabs = {}
  for (const scale of [1, 2]) {
    const context = await browser.newContext({ viewport: VIEW, deviceScaleFactor: scale, reducedMotion: 'reduce' })
    tabs[scale] = await context.newPage()
  }
  mkdirSync(OUT, { recursive: true })
  for (const kind of kinds) {
    const tab = tabs[isAttach(kind) ? 2 : 1]
    await tab.goto(`${base}src/test/pages/hud.html?kind=${kind}`)
    await tab.waitForFunction(() => window.kitReady === true && window.loaded(), undefined, { timeout: 30_000 })
    // The maps draw once their levels are in; the presets are fitted a frame after the fonts.
    await tab.waitForTimeout(1200)
    // Framed on what the HUD draws: the union of its drawn boxes with a margin, widened to the
    // picture's 16:9 (at least half its size) and kept inside the page, then scaled to the
    // picture's size.
    const clip = await tab.evaluate(({ W, H, attach }) => {
      const parts = attach
        ? [...document.querySelectorAll('[data-slot="game-meter"], [data-slot="hud-attach"] [role="img"], [data-slot="hud-hex"] [role="meter"]')]
        : [document.querySelector('[role="group"][aria-label^="HUD"]')].filter(Boolean)
      let l = Infinity, t = Infinity, r = -Infinity, b = -Infinity
      for (const el of parts) {
        const box = el.getBoundingClientRect()
        l = Math.min(l, box.left); t = Math.min(t, box.top); r = Math.max(r, box.right); b = Math.max(b, box.bottom)
      }
      const margin = 18
      const least = attach ? 0.5 : 1
      let width = Math.max(W * least, r - l + 2 * margin)
      let height = Math.max(H * least, b - t + 2 * margin)
      if (width / height > W / H) height = (width * H) / W
      else width = (height * W) / H
      // Within the ground the page paints (a preset's own frame, the attach styles' whole
      // window): a HUD off its centre would otherwise bring the bare page in as dark strips.
      const thumb = document.getElementById('thumb')?.getBoundingClientRect()
      const ground = thumb ?? { left: 0, top: 0, width: innerWidth, height: innerHeight }
      width = Math.min(width, ground.width, (ground.height * W) / H)
      height = (width * H) / W
      const x = Math.min(Math.max(ground.left, (l + r) / 2 - width / 2), ground.left + ground.width - width)
      const y = Math.min(Math.max(ground.top, (t + b) / 2 - height / 2), ground.top + ground.height - height)
      return { x: Math.round(x), y: Math.round(y), width: Math.round(width), height: Math.round(height) }
    }, { W, H, attach: isAttach(kind) })
    const png = await tab.screenshot({ clip, type: 'png' })
    // Decoded by the engine that drew it and scaled to the picture's size: its pixels, as RGBA.
    const rgba = await tab.evaluate(async ({ b64, W, H }) => {
      const img = new Image()
      img.src = `data:image/png;base64,${b64}`
      await img.decode()
      const canvas = document.createElement('canvas')
      canvas.width = W
      canvas.height = H
      const ctx = canvas.getContext('2d')
      ctx.imageSmoothingQuality = 'high'
      ctx.drawImage(img, 0, 0, W, H)
      return Array.from(ctx.getImageData(0, 0, W, H).data)
    }, { b64: png.toString('base64'), W, H })
    const data = encodeWebp(W, H, Buffer.from(rgba))
    writeFileSync(join(OUT, `${kind}.webp`), data)
    console.log(`web/public/hud-thumbs/${kind}.webp: ${W}x${H}, ${data.length} bytes`)
  }
} finally {
  await browser?.close()
  await new Promise((resolve) => (server ? server.httpServer.close(resolve) : resolve()))
  rmSync(outDir, { recursive: true, force: true })
}
