// @vitest-environment node
// The stand-in artwork's WebP writer, checked by the browser's own decoder: every pixel must
// come back exactly, and the committed card background must decode at the card face's size.

import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { chromium, type Browser } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
// @ts-expect-error a plain script module of the tools, without types
import { encodeWebp } from '../../../tools/images/webp.mjs'
import { CHROMIUM } from './chromium'

const encode = encodeWebp as (w: number, h: number, rgba: Uint8Array) => Buffer

let browser: Browser

beforeAll(async () => {
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu'] })
}, 60000)

afterAll(async () => {
  await browser?.close()
})

async function decode(webp: Buffer, pixels = true): Promise<{ width: number; height: number; data: number[] } | string> {
  const page = await browser.newPage()
  try {
    return await page.evaluate(async ([b64, pixels]) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))
      try {
        const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/webp' }), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' })
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height)
        const ctx = canvas.getContext('2d')!
        ctx.drawImage(bitmap, 0, 0)
        // The middle pixel only, for a large picture.
        const data = pixels
          ? ctx.getImageData(0, 0, bitmap.width, bitmap.height).data
          : ctx.getImageData(bitmap.width >> 1, bitmap.height >> 1, 1, 1).data
        return { width: bitmap.width, height: bitmap.height, data: [...data] }
      } catch (e) {
        return String(e)
      }
    }, [webp.toString('base64'), pixels] as const)
  } finally {
    await page.close()
  }
}

// Odd sizes cross the predictor blocks' edges; the picture has flat areas (long copies), smooth
// ramps, hard lines and a block of pseudo-random noise (literals of every value).
function fixture(width: number, height: number): Uint8Array {
  const rgba = new Uint8Array(width * height * 4)
  let seed = 7
  const rand = () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 16) & 0xff
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const o = (y * width + x) * 4
      let px = [240, 228, 200]
      if (x > width / 2) px = [x * 3, y * 2, (x + y) & 0xff].map((v) => v & 0xff)
      if (y % 9 === 0) px = [20, 38, 32]
      if (x > 5 && x < 25 && y > 20 && y < 40) px = [rand(), rand(), rand()]
      rgba.set([...px, 255], o)
    }
  }
  return rgba
}

describe('the WebP writer', () => {
  it.each([
    [67, 45],
    [1, 1],
    [130, 3],
  ])('round-trips a %i x %i picture exactly', async (w, h) => {
    const rgba = fixture(w, h)
    const decoded = await decode(encode(w, h, rgba))
    expect(decoded).toMatchObject({ width: w, height: h })
    expect((decoded as { data: number[] }).data).toEqual([...rgba])
  })

  it('wrote the card background at the card face size', async () => {
    const file = readFileSync(fileURLToPath(new URL('../../public/card/nhat-ky.webp', import.meta.url)))
    const decoded = await decode(file, false)
    // The middle of the page is plain paper, #f1e6c8.
    expect(decoded).toEqual({ width: 1200, height: 750, data: [0xf1, 0xe6, 0xc8, 255] })
  })
})
