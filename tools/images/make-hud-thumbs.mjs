#!/usr/bin/env node
// The HUD chooser's preview images (480 x 270): each preset and each attach style drawn by the
// pages' own components over a stand-in game picture (web/src/test/pages/hud.html), with the
// sample player and motion turned off, in Debian's Chromium, and written as lossless WebP.
// The output is committed; run this again when a preset's look changes (npm ci in web/ first):
//   node tools/images/make-hud-thumbs.mjs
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
// The presets fill the frame; the attach styles are the bottom-right corner of a 1280 x 720 game.
const KINDS = ['compass', 'compassArc', 'bars', 'arcRings', 'attach', 'hex']
const VIEW = { width: 1280, height: 720 }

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
  const context = await browser.newContext({ viewport: VIEW, deviceScaleFactor: 1, reducedMotion: 'reduce' })
  const tab = await context.newPage()
  mkdirSync(OUT, { recursive: true })
  for (const kind of KINDS) {
    await tab.goto(`${base}src/test/pages/hud.html?kind=${kind}`)
    await tab.waitForFunction(() => window.kitReady === true && window.loaded(), undefined, { timeout: 30_000 })
    // The maps draw once their levels are in; the presets are fitted a frame after the fonts.
    await tab.waitForTimeout(1200)
    const clip = kind === 'attach' || kind === 'hex' ? { x: VIEW.width - W, y: VIEW.height - H, width: W, height: H } : { x: 0, y: 0, width: W, height: H }
    const png = await tab.screenshot({ clip, type: 'png' })
    // Decoded by the engine that drew it: its pixels, as RGBA.
    const rgba = await tab.evaluate(async (b64) => {
      const img = new Image()
      img.src = `data:image/png;base64,${b64}`
      await img.decode()
      const canvas = document.createElement('canvas')
      canvas.width = img.width
      canvas.height = img.height
      const ctx = canvas.getContext('2d')
      ctx.drawImage(img, 0, 0)
      return Array.from(ctx.getImageData(0, 0, img.width, img.height).data)
    }, png.toString('base64'))
    const data = encodeWebp(W, H, Buffer.from(rgba))
    writeFileSync(join(OUT, `${kind}.webp`), data)
    console.log(`web/public/hud-thumbs/${kind}.webp: ${W}x${H}, ${data.length} bytes`)
  }
} finally {
  await browser?.close()
  await new Promise((resolve) => (server ? server.httpServer.close(resolve) : resolve()))
  rmSync(outDir, { recursive: true, force: true })
}
