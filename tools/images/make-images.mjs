#!/usr/bin/env node
// Draws the brand logo (a dark-green disc with a light orbit and an amber
// dot) and writes it as PNG at the sizes the pages and the host use.
// The output is committed; run this again only when the artwork changes:
//   node tools/images/make-images.mjs
import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { deflateSync } from 'node:zlib'

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..')

const OUTPUTS = [
  ['web/public/brand/logo-round.png', 256],
  ['host/icons/32x32.png', 32],
  ['host/icons/128x128.png', 128],
  ['host/icons/128x128@2x.png', 256],
]

const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255)
const DISC = rgb('#2e4a3d')
const MARK = rgb('#efe6c6')
const DOT = rgb('#d9bb72')

// Signed distances in logo units: the logo spans -1..1 on both axes, y down.
const circle = (x, y, cx, cy, r) => Math.hypot(x - cx, y - cy) - r
const DOT_X = 0.5 * Math.SQRT1_2
const DOT_Y = -0.5 * Math.SQRT1_2

const layers = [
  [DISC, (x, y) => circle(x, y, 0, 0, 0.96)],
  // The orbit: a ring with a gap around the dot.
  [MARK, (x, y) => Math.max(Math.abs(circle(x, y, 0, 0, 0.5)) - 0.1, -circle(x, y, DOT_X, DOT_Y, 0.25))],
  [DOT, (x, y) => circle(x, y, DOT_X, DOT_Y, 0.15)],
]

function render(size) {
  const half = size / 2
  const rgba = Buffer.alloc(size * size * 4)
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      const x = (px + 0.5) / half - 1
      const y = (py + 0.5) / half - 1
      // Premultiplied "over", with coverage from the distance in pixels.
      let r = 0, g = 0, b = 0, a = 0
      for (const [color, sd] of layers) {
        const cover = Math.min(1, Math.max(0, 0.5 - sd(x, y) * half))
        r = color[0] * cover + r * (1 - cover)
        g = color[1] * cover + g * (1 - cover)
        b = color[2] * cover + b * (1 - cover)
        a = cover + a * (1 - cover)
      }
      const o = (py * size + px) * 4
      if (a > 0) {
        rgba[o] = Math.round((r / a) * 255)
        rgba[o + 1] = Math.round((g / a) * 255)
        rgba[o + 2] = Math.round((b / a) * 255)
        rgba[o + 3] = Math.round(a * 255)
      }
    }
  }
  return rgba
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})

function crc32(buf) {
  let c = 0xffffffff
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data])
  const out = Buffer.alloc(body.length + 8)
  out.writeUInt32BE(data.length, 0)
  body.copy(out, 4)
  out.writeUInt32BE(crc32(body), body.length + 4)
  return out
}

function png(size, rgba) {
  const header = Buffer.alloc(13)
  header.writeUInt32BE(size, 0)
  header.writeUInt32BE(size, 4)
  header[8] = 8 // bit depth
  header[9] = 6 // colour type RGBA
  const stride = size * 4
  const raw = Buffer.alloc((stride + 1) * size)
  for (let y = 0; y < size; y++) rgba.copy(raw, y * (stride + 1) + 1, y * stride, (y + 1) * stride)
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ])
}

for (const [path, size] of OUTPUTS) {
  const file = join(root, path)
  mkdirSync(dirname(file), { recursive: true })
  const data = png(size, render(size))
  writeFileSync(file, data)
  console.log(`${path}: ${size}x${size}, ${data.length} bytes`)
}
