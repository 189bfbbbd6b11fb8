// Page tests in a real engine: Debian's Chromium driven by playwright-core,
// against test pages built by Vite and served on 127.0.0.1. No browser is ever
// downloaded; without /usr/bin/chromium these tests fail.

import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs'
import { createServer, type Server } from 'node:http'
import type { AddressInfo } from 'node:net'
import { tmpdir } from 'node:os'
import { extname, join, normalize } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium, type BrowserContext, type Page } from 'playwright-core'
import { build } from 'vite'

export const CHROMIUM = '/usr/bin/chromium'
const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

const webRoot = fileURLToPath(new URL('../..', import.meta.url))

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.webp': 'image/webp',
  '.json': 'application/json',
}

export interface TestPages {
  /** Opens a test page (a path under src/test/pages, such as "kit.html") in a fresh tab. */
  open(page: string): Promise<Page>
  /** Opens a page of the app's own (such as "index.html") as it paints before any of its scripts has run. */
  openWithoutScripts(page: string): Promise<Page>
  close(): Promise<void>
}

/** Builds the test pages (under src/test/pages) with the app's own Vite config and opens Chromium on them. */
export async function startTestPages(pages: string[] = ['kit.html']): Promise<TestPages> {
  const outDir = mkdtempSync(join(tmpdir(), 'orvane-pages-'))
  const profile = mkdtempSync(join(tmpdir(), 'orvane-chromium-'))
  let server: Server | undefined
  let context: BrowserContext | undefined
  try {
    await build({
      configFile: join(webRoot, 'vite.config.ts'),
      root: webRoot,
      logLevel: 'silent',
      build: {
        outDir,
        emptyOutDir: true,
        // Joins the app's own entries (an object of named pages), so it is one too.
        rolldownOptions: {
          input: Object.fromEntries(pages.map((page) => [`test-${page.replace(/\.html$/, '')}`, join(webRoot, 'src/test/pages', page)])),
        },
      },
    })
    server = createServer((req, res) => {
      const path = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '')
      const file = join(outDir, path)
      try {
        if (!file.startsWith(outDir) || !statSync(file).isFile()) throw new Error('not a file')
        res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' })
        res.end(readFileSync(file))
      } catch {
        res.writeHead(404).end()
      }
    })
    await new Promise<void>((resolve) => server!.listen(0, '127.0.0.1', resolve))
    const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}/src/test/pages/`
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: CHROMIUM_FLAGS,
      // Scrollbars are part of the layout under test.
      ignoreDefaultArgs: ['--hide-scrollbars'],
      viewport: { width: 1024, height: 700 },
    })
    const ctx = context
    const srv = server
    return {
      async open(page) {
        const tab = await ctx.newPage()
        const errors: string[] = []
        tab.on('pageerror', (e) => errors.push(e.message))
        await tab.goto(base + page)
        await tab.waitForFunction(() => (window as unknown as { kitReady?: boolean }).kitReady === true)
        if (errors.length) throw new Error(`page errors: ${errors.join('; ')}`)
        return tab
      },
      async openWithoutScripts(page) {
        const tab = await ctx.newPage()
        await tab.route(/\.js($|\?)/, (route) => route.abort())
        await tab.goto(new URL(`/${page}`, base).href, { waitUntil: 'load' })
        return tab
      },
      async close() {
        await ctx.close()
        await new Promise((resolve) => srv.close(resolve))
        rmSync(outDir, { recursive: true, force: true })
        rmSync(profile, { recursive: true, force: true })
      },
    }
  } catch (err) {
    await context?.close().catch(() => {})
    server?.close()
    rmSync(outDir, { recursive: true, force: true })
    rmSync(profile, { recursive: true, force: true })
    throw err
  }
}
