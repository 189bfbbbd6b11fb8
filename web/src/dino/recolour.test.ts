import { describe, expect, it } from 'vitest'
import { defaultPalette, paletteOf, speciesPalettes } from './palettes'
import {
  cropRect,
  detailNormals,
  hexRgb,
  NO_SLOT,
  prepareRecolour,
  slotLookup,
  slotOf,
  SLOTS,
  toLinear,
  toPalette,
  toSrgb8,
  type EnginePalette,
} from './recolour'

const palette: EnginePalette = toPalette({
  markings: '#101010',
  body: '#204060',
  flank: '#306090',
  underbelly: '#c0a080',
  detail: '#ffff00',
  eyes: '#ffb986',
  maleDisplay: '#b05338',
})
const slotNamed = (key: string) => SLOTS.findIndex((s) => s.key === key)

function pixels(list: number[][]): Uint8Array {
  return Uint8Array.from(list.flatMap((p) => (p.length === 3 ? [...p, 255] : p)))
}

describe('palettes', () => {
  it('maps the skin palette to the engine palette with the fixed parts', () => {
    expect(palette).toMatchObject({ display: '#b05338', eyes: '#ffb986', teeth: '#e6e0cf', mouth: '#6e3b3b', claws: '#2b2723' })
  })

  it('looks species up by exact name, else the fallback', () => {
    expect(paletteOf('Triceratops')).toBe(speciesPalettes.Triceratops)
    expect(paletteOf('triceratops')).toBe(defaultPalette)
    expect(paletteOf('constructor')).toBe(defaultPalette)
    expect(Object.keys(speciesPalettes)).toHaveLength(22)
  })
})

describe('colour conversions', () => {
  it.each([
    [0, 0],
    [0.5, 128],
    [1, 255],
    [0.04, 10],
  ])('sRGB %d survives the trip through linear', (c, byte) => {
    expect(toSrgb8(toLinear(c))).toBe(byte)
  })

  it('clamps bright values at full brightness', () => {
    expect(toSrgb8(1.7)).toBe(255)
    expect(hexRgb('#b05338')).toEqual([0xb0, 0x53, 0x38])
  })
})

describe('slot classification', () => {
  it.each([
    ['half-bright pure red', [128, 0, 0], 'display'],
    ['dark body teal nearer body than underbelly', [0, 128, 120], 'body'],
    ['flank blue', [0, 1, 245], 'flank'],
    ['dim magenta', [90, 0, 90], 'markings'],
    ['yellow', [250, 250, 10], 'detail'],
  ])('%s', (_, [r, g, b], slot) => {
    expect(slotOf(r, g, b)).toBe(slotNamed(slot))
  })

  it.each([
    ['grey', [128, 128, 128]],
    ['near black is not scaled up', [5, 0, 0]],
    ['white', [255, 255, 255]],
  ])('%s lies in no slot', (_, [r, g, b]) => {
    expect(slotOf(r, g, b)).toBe(NO_SLOT)
  })
})

describe('recolouring', () => {
  it('paints slot pixels from the lookup at their luminance and keeps the others', () => {
    const pattern = pixels([
      [128, 0, 0, 40],
      [0, 128, 120],
      [128, 128, 128, 77],
    ])
    const out = prepareRecolour({ width: 3, height: 1, pattern }).run(palette)
    const table = slotLookup(palette)
    const at = (slot: number, level: number) => [...table.slice((slot * 256 + level) * 3, (slot * 256 + level) * 3 + 3)]
    expect([...out.slice(0, 4)]).toEqual([...at(slotNamed('display'), 38), 255])
    expect([...out.slice(4, 8)]).toEqual([...at(slotNamed('body'), Math.floor(0.587 * 128 + 0.114 * 120)), 255])
    expect([...out.slice(8, 12)]).toEqual([128, 128, 128, 77])
  })

  it('lights dark pixels at 95 % and bright ones up to 150 % of the colour', () => {
    const table = slotLookup({ ...palette, display: '#808080' })
    const grey = (level: number) => table[(slotNamed('display') * 256 + level) * 3]
    expect(grey(0)).toBe(toSrgb8(toLinear(128 / 255) * 0.95))
    expect(grey(255)).toBe(toSrgb8(toLinear(128 / 255) * 1.5))
    expect(grey(255)).toBeGreaterThan(grey(0))
  })

  it('blends teeth, mouth and claws, then shades', () => {
    const pattern = pixels([[100, 100, 100], [100, 100, 100]])
    const tmc = pixels([[255, 0, 0], [0, 0, 0]])
    const shading = pixels([[0, 255, 255], [0, 0, 255]])
    const out = prepareRecolour({ width: 2, height: 1, pattern, tmc, shading }).run(palette)
    expect([...out.slice(0, 3)]).toEqual(hexRgb(palette.teeth))
    expect([...out.slice(4, 7)]).toEqual([55, 55, 55])
  })

  it('uses overlay colours only without a teeth mask and with some alpha', () => {
    const pattern = pixels([[100, 100, 100]])
    const mask = pixels([[255, 0, 0]])
    const overlayDefaults = [{ color: '#ff0000', alpha: 0.5 }]
    const run = (extra: object) =>
      [...prepareRecolour({ width: 1, height: 1, pattern, mask, overlayDefaults, ...extra }).run(palette).slice(0, 3)]
    expect(run({})).toEqual([178, 50, 50])
    expect(run({ tmc: pixels([[0, 0, 0]]) })).toEqual([100, 100, 100])
    expect(run({ overlayDefaults: [{ color: '#ff0000', alpha: 0 }] })).toEqual([100, 100, 100])
  })
})

describe('detail normal map', () => {
  it('adds the repeated detail to the normal and normalises', () => {
    const flat = { width: 2, height: 1, data: pixels([[128, 128, 255], [128, 128, 255]]) }
    const detail = { width: 2, height: 1, data: pixels([[255, 128, 128], [128, 128, 128]]) }
    const out = detailNormals(flat, detail, 1)
    // x = 1 + 0.0039, z = 1: about 45 degrees; the second pixel keeps the flat normal.
    expect(out[0]).toBeGreaterThan(215)
    expect(out[2]).toBeGreaterThan(215)
    expect([...out.slice(4, 8)]).toEqual([128, 128, 255, 255])
  })
})

describe('thumbnail crop', () => {
  const image = (width: number, height: number, drawn: [number, number, number][]) => {
    const data = new Uint8Array(width * height * 4)
    for (const [x, y, a] of drawn) data[(y * width + x) * 4 + 3] = a
    return { width, height, data }
  }

  it.each([
    ['nothing drawn', [], null],
    ['faint pixels only', [[3, 3, 7]], null],
    ['one pixel', [[10, 5, 8]], { x: 6, y: 1, width: 9, height: 9 }],
    ['touching the left edge', [[0, 2, 255], [7, 9, 200]], { x: -4, y: -2, width: 16, height: 16 }],
  ] as [string, [number, number, number][], object | null][])('%s', (_, drawn, rect) => {
    expect(cropRect(image(20, 12, drawn))).toEqual(rect)
  })
})
