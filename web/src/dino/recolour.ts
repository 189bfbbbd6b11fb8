// The pixel work of the 3D engine, free of WebGL: painting a skin pattern from a palette, the
// detail normal map and the crop of a rendered thumbnail. Everything works on RGBA byte arrays.

import type { SkinPalette } from './palettes'

/** The engine's ten colours: the skin palette (its male display as `display`) and three fixed parts. */
export interface EnginePalette {
  body: string
  markings: string
  flank: string
  underbelly: string
  detail: string
  display: string
  eyes: string
  teeth: string
  mouth: string
  claws: string
}

export function toPalette(skin: SkinPalette): EnginePalette {
  return {
    body: skin.body,
    markings: skin.markings,
    flank: skin.flank,
    underbelly: skin.underbelly,
    detail: skin.detail,
    display: skin.maleDisplay,
    eyes: skin.eyes,
    teeth: '#e6e0cf',
    mouth: '#6e3b3b',
    claws: '#2b2723',
  }
}

export type Rgb = [number, number, number]

export function hexRgb(hex: string): Rgb {
  return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)) as Rgb
}

export function toLinear(c: number): number {
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4
}

export function toSrgb8(v: number): number {
  const s = v <= 0.0031308 ? 12.92 * v : 1.055 * Math.min(1, v) ** (1 / 2.4) - 0.055
  return Math.round(255 * Math.min(1, s))
}

/** Palette slots of a pattern texture, in slot order (which decides ties). */
export const SLOTS: readonly { key: keyof EnginePalette; ref: Rgb; limit: number }[] = [
  { key: 'display', ref: [255, 0, 0], limit: 0.42 },
  { key: 'underbelly', ref: [0, 255, 0], limit: 0.42 },
  { key: 'flank', ref: [0, 1, 245], limit: 0.42 },
  { key: 'body', ref: [0, 255, 241], limit: 0.42 },
  { key: 'markings', ref: [255, 0, 255], limit: 0.6 },
  { key: 'detail', ref: [255, 255, 0], limit: 0.42 },
]
export const NO_SLOT = 255

// The slots' reference colours scaled to 0..1, three numbers a slot, and their limits: the
// classification reads them for every pixel of a pattern.
const REFS = Float64Array.from(SLOTS.flatMap(({ ref }) => ref.map((c) => c / 255)))
const LIMITS = Float64Array.from(SLOTS.map(({ limit }) => limit))

/**
 * The slot of one pattern colour, or NO_SLOT. Called for every pixel of a pattern: written without
 * arrays or callbacks, which the page's script engine (without its optimizing compilers) runs
 * several times slower.
 */
export function slotOf(r: number, g: number, b: number): number {
  let x = r / 255
  let y = g / 255
  let z = b / 255
  const top = Math.max(x, y, z)
  if (top > 0.04) {
    x /= top
    y /= top
    z /= top
  }
  let best = NO_SLOT
  let bestDistance = Infinity
  for (let slot = 0; slot < LIMITS.length; slot++) {
    const dx = x - REFS[slot * 3]
    const dy = y - REFS[slot * 3 + 1]
    const dz = z - REFS[slot * 3 + 2]
    const d = dx * dx + dy * dy + dz * dz
    if (d < bestDistance) {
      bestDistance = d
      best = slot
    }
  }
  return bestDistance <= LIMITS[best] ? best : NO_SLOT
}

/** 6 slots × 256 levels × RGB: the slot's colour lit from 95 % (dark) to 150 % (bright). */
export function slotLookup(palette: EnginePalette): Uint8Array {
  const table = new Uint8Array(SLOTS.length * 256 * 3)
  SLOTS.forEach(({ key }, slot) => {
    const linear = hexRgb(palette[key]).map((c) => toLinear(c / 255))
    for (let level = 0; level < 256; level++) {
      const gain = 0.95 + 0.55 * (level / 255)
      for (let c = 0; c < 3; c++) table[(slot * 256 + level) * 3 + c] = toSrgb8(linear[c] * gain)
    }
  })
  return table
}

export interface OverlayColour {
  color: string
  alpha: number
}

export interface RecolourInput {
  width: number
  height: number
  /** The pattern's pixels (RGBA). */
  pattern: Uint8ClampedArray | Uint8Array
  /** Teeth/mouth/claws mask, shading map and overlay mask, each at the same size. */
  tmc?: Uint8ClampedArray | Uint8Array | null
  shading?: Uint8ClampedArray | Uint8Array | null
  mask?: Uint8ClampedArray | Uint8Array | null
  overlayDefaults?: OverlayColour[]
}

export interface Recolour {
  /** Paints the pixels for a palette; a new array each time. */
  run(palette: EnginePalette): Uint8Array
}

function blend(out: Uint8Array, i: number, rgb: Rgb, w: number) {
  out[i] = Math.round(out[i] * (1 - w) + rgb[0] * w)
  out[i + 1] = Math.round(out[i + 1] * (1 - w) + rgb[1] * w)
  out[i + 2] = Math.round(out[i + 2] * (1 - w) + rgb[2] * w)
}

/** Classifies the pattern once; each run then costs one pass plus the optional mask passes. */
export function prepareRecolour(input: RecolourInput): Recolour {
  const { width, height, pattern, tmc, shading, mask } = input
  const n = width * height
  const slots = new Uint8Array(n)
  const levels = new Uint8Array(n)
  for (let p = 0; p < n; p++) {
    const i = p * 4
    const r = pattern[i]
    const g = pattern[i + 1]
    const b = pattern[i + 2]
    slots[p] = slotOf(r, g, b)
    levels[p] = Math.floor(0.299 * r + 0.587 * g + 0.114 * b)
  }
  const overlays = !tmc && mask && (input.overlayDefaults ?? []).some((o) => o.alpha > 0) ? input.overlayDefaults! : null
  const overlayRgb = overlays?.map((o) => ({ rgb: hexRgb(o.color), alpha: o.alpha })) ?? []

  return {
    run(palette) {
      const table = slotLookup(palette)
      // Copied whole, not element by element.
      const out = new Uint8Array(pattern)
      for (let p = 0; p < n; p++) {
        const slot = slots[p]
        if (slot === NO_SLOT) continue
        const i = p * 4
        const t = (slot * 256 + levels[p]) * 3
        out[i] = table[t]
        out[i + 1] = table[t + 1]
        out[i + 2] = table[t + 2]
        out[i + 3] = 255
      }
      if (tmc) {
        const parts = [hexRgb(palette.teeth), hexRgb(palette.mouth), hexRgb(palette.claws)]
        for (let p = 0; p < n; p++) {
          const i = p * 4
          for (let c = 0; c < 3; c++) {
            const w = tmc[i + c] / 255
            if (w > 0) blend(out, i, parts[c], w)
          }
        }
      }
      if (shading) {
        for (let p = 0; p < n; p++) {
          const i = p * 4
          const f = 0.55 + 0.45 * (shading[i + 1] / 255) * (shading[i + 2] / 255)
          out[i] = Math.round(out[i] * f)
          out[i + 1] = Math.round(out[i + 1] * f)
          out[i + 2] = Math.round(out[i + 2] * f)
        }
      }
      if (mask && overlays) {
        for (let p = 0; p < n; p++) {
          const i = p * 4
          for (let c = 0; c < 3 && c < overlayRgb.length; c++) {
            const w = (mask[i + c] / 255) * overlayRgb[c].alpha
            if (w > 0) blend(out, i, overlayRgb[c].rgb, w)
          }
        }
      }
      return out
    },
  }
}

export interface Pixels {
  width: number
  height: number
  data: Uint8ClampedArray | Uint8Array
}

/** The model's normal map with the detail normal texture repeated `scale` times across it. */
export function detailNormals(normal: Pixels, detail: Pixels, scale: number): Uint8Array {
  const { width, height } = normal
  const out = new Uint8Array(width * height * 4)
  const frac = (v: number) => v - Math.floor(v)
  const dec = (v: number) => (v / 255) * 2 - 1
  for (let y = 0; y < height; y++) {
    const dy = Math.floor(frac((y / height) * scale) * detail.height)
    for (let x = 0; x < width; x++) {
      const dx = Math.floor(frac((x / width) * scale) * detail.width)
      const i = (y * width + x) * 4
      const j = (dy * detail.width + dx) * 4
      let nx = dec(normal.data[i]) + dec(detail.data[j])
      let ny = dec(normal.data[i + 1]) + dec(detail.data[j + 1])
      let nz = dec(normal.data[i + 2])
      const length = Math.hypot(nx, ny, nz)
      if (length > 0) {
        nx /= length
        ny /= length
        nz /= length
      }
      out[i] = Math.round(nx * 127.5 + 127.5)
      out[i + 1] = Math.round(ny * 127.5 + 127.5)
      out[i + 2] = Math.round(nz * 127.5 + 127.5)
      out[i + 3] = 255
    }
  }
  return out
}

export interface Rect {
  x: number
  y: number
  width: number
  height: number
}

export const CROP_MARGIN = 4
const DRAWN_ALPHA = 8

/**
 * The crop of a rendered thumbnail: the smallest rectangle holding every pixel with alpha of at
 * least 8, widened by 4 px on each side (so 9 px more than its inclusive width and height; it
 * may reach outside the image). None when nothing was drawn.
 */
export function cropRect(pixels: Pixels): Rect | null {
  const { width, height, data } = pixels
  let minX = width
  let minY = height
  let maxX = -1
  let maxY = -1
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (data[(y * width + x) * 4 + 3] < DRAWN_ALPHA) continue
      if (x < minX) minX = x
      if (x > maxX) maxX = x
      if (y < minY) minY = y
      if (y > maxY) maxY = y
    }
  }
  if (maxX < 0) return null
  return {
    x: minX - CROP_MARGIN,
    y: minY - CROP_MARGIN,
    width: maxX - minX + 2 * CROP_MARGIN + 1,
    height: maxY - minY + 2 * CROP_MARGIN + 1,
  }
}
