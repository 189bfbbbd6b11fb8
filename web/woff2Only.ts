// The font packages list every face as woff2 with a woff fallback. WebKitGTK reads
// woff2, so the fallbacks would only be embedded into the program unread: this
// build step drops them from the packages' style sheets before Vite collects the
// files those sheets name.
import type { Plugin } from 'vite'

const WOFF_FALLBACK = /,\s*url\([^)]*\.woff\)\s*format\(\s*['"]woff['"]\s*\)/g

export function dropWoffFallbacks(css: string): string {
  return css.replace(WOFF_FALLBACK, '')
}

export function woff2Only(): Plugin {
  return {
    name: 'orvane-woff2-only',
    enforce: 'pre',
    transform(code, id) {
      if (!/[\\/]@fontsource[\\/].*\.css$/.test(id)) return null
      return { code: dropWoffFallbacks(code), map: null }
    },
  }
}
