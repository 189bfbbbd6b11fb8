// The launcher's start screen written into the built index.html: React renders it here at build
// time from the component the launcher shows until the sign-in state is known, so the window
// paints it before its scripts have loaded and run, and the launcher then replaces it with the
// same screen.
import { fileURLToPath } from 'node:url'
import type { Plugin } from 'vite'

const webRoot = fileURLToPath(new URL('.', import.meta.url))
const EMPTY_ROOT = '<div id="root"></div>'

/** The start screen's markup, rendered by React from src/launcher/startScreen.server.tsx. */
async function renderStartScreen(): Promise<string> {
  const { createServer } = await import('vite')
  const server = await createServer({
    configFile: false,
    root: webRoot,
    logLevel: 'error',
    appType: 'custom',
    server: { middlewareMode: true, hmr: false, ws: false, watch: null },
  })
  try {
    const module = await server.ssrLoadModule('/src/launcher/startScreen.server.tsx')
    return (module as { render: () => string }).render()
  } finally {
    await server.close()
  }
}

const isLauncherPage = (file: string) => /(^|[\\/])index\.html$/.test(file)

/** Fills the launcher page's empty root with `markup`. */
function withStartScreen(html: string, file: string, markup: string): string {
  if (!html.includes(EMPTY_ROOT)) throw new Error(`${file}: no empty ${EMPTY_ROOT} to hold the start screen`)
  return html.replace(EMPTY_ROOT, `<div id="root">${markup}</div>`)
}

export function startScreen(): Plugin {
  let markup: Promise<string> | undefined
  return {
    name: 'orvane-start-screen',
    apply: 'build',
    transformIndexHtml: {
      order: 'pre',
      async handler(html, ctx) {
        if (!isLauncherPage(ctx.filename)) return html
        markup ??= renderStartScreen()
        return withStartScreen(html, ctx.filename, await markup)
      },
    },
  }
}
