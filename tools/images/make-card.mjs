#!/usr/bin/env node
// Draws the stand-in of the profile card's background, a warm journal page ("nhật ký") with
// ruled lines, a margin, a coffee ring and a teal ribbon, at the card face's size (1200 x 750),
// and writes it as lossless WebP. The output is committed; run this again only when the artwork
// changes:
//   node tools/images/make-card.mjs
// The operator replaces web/public/card/nhat-ky.webp with the real artwork of the same size.
import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { encodeWebp } from './webp.mjs'

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..')
const OUTPUT = 'web/public/card/nhat-ky.webp'
const W = 1200
const H = 750

const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16))
const PAPER = rgb('#f1e6c8')
const PAPER_EDGE = rgb('#dcc89c')
const RULE = rgb('#c7b289')
const MARGIN = rgb('#c98a76')
const STAIN = rgb('#b08a58')
const RIBBON = rgb('#2f8a7d')

const mix = (a, b, t) => a.map((v, i) => v + (b[i] - v) * t)
const clamp01 = (t) => Math.min(1, Math.max(0, t))

function pixel(x, y) {
  // Paper darkening towards the edges; the tone is quantised, so flat areas stay flat.
  const dx = (x - W / 2) / (W / 2)
  const dy = (y - H / 2) / (H / 2)
  const edge = clamp01((Math.hypot(dx * 0.9, dy) - 0.55) / 0.75)
  let c = mix(PAPER, PAPER_EDGE, Math.round(edge * edge * 24) / 24)
  // Ruled lines every 38 px below the header, a margin line on the left.
  if (y >= 300 && y < 712 && (y - 300) % 38 < 2 && x >= 40 && x < W - 40) c = mix(c, RULE, 0.55)
  if (x >= 46 && x < 48 && y >= 24 && y < H - 24) c = mix(c, MARGIN, 0.6)
  // A faint coffee ring in the upper right.
  const ring = Math.abs(Math.hypot(x - 1010, y - 150) - 74)
  if (ring < 6) c = mix(c, STAIN, 0.22 * clamp01(1 - ring / 6))
  // A ribbon bookmark hanging from the top edge.
  if (x >= 900 && x < 936 && y < 120 - Math.max(0, 18 - Math.abs(x - 918)) * (y > 100 ? 1 : 0)) c = mix(c, RIBBON, 0.85)
  return c.map(Math.round)
}

const rgba = Buffer.alloc(W * H * 4)
for (let y = 0; y < H; y++) {
  for (let x = 0; x < W; x++) {
    const [r, g, b] = pixel(x, y)
    const o = (y * W + x) * 4
    rgba[o] = r
    rgba[o + 1] = g
    rgba[o + 2] = b
    rgba[o + 3] = 255
  }
}

const file = join(root, OUTPUT)
mkdirSync(dirname(file), { recursive: true })
const data = encodeWebp(W, H, rgba)
writeFileSync(file, data)
console.log(`${OUTPUT}: ${W}x${H}, ${data.length} bytes`)
