#!/usr/bin/env node
// Draws the stand-in map: a made-up island at the three texture levels (base
// picture, opaque, and water layer with alpha, as WebP) and the zone catalogue
// "/map/zones-brul.json" with a plausible polygon for every zone. The web
// service's operator replaces all seven files with the real artwork and data.
// Everything is deterministic (a seeded generator, a pinned WebP encoder), so
// running it again gives the same bytes. The output is committed; run this
// again only when the stand-ins change (after `npm ci` in web/):
//   node tools/images/make-map.mjs
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..')
const outDir = join(root, 'web/public/map')
// The plain (not SIMD) build of the encoder, so every machine writes the same bytes.
const codecDir = join(root, 'web/node_modules/@jsquash/webp/codec/enc')

// [width, height] of each level: the real map is not quite square.
const LEVELS = [
  [1024, 1026],
  [2048, 2052],
  [4096, 4105],
]

// ---- Deterministic noise ------------------------------------------------------

function mulberry32(seed) {
  let a = seed >>> 0
  return () => {
    a = (a + 0x6d2b79f5) >>> 0
    let t = a
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}

function hash2(ix, iy, seed) {
  let h = Math.imul(ix, 374761393) + Math.imul(iy, 668265263) + Math.imul(seed, 2246822519)
  h = Math.imul(h ^ (h >>> 13), 1274126177)
  return ((h ^ (h >>> 16)) >>> 0) / 4294967296
}

const smooth = (t) => t * t * (3 - 2 * t)

function valueNoise(x, y, seed) {
  const ix = Math.floor(x)
  const iy = Math.floor(y)
  const fx = smooth(x - ix)
  const fy = smooth(y - iy)
  const a = hash2(ix, iy, seed)
  const b = hash2(ix + 1, iy, seed)
  const c = hash2(ix, iy + 1, seed)
  const d = hash2(ix + 1, iy + 1, seed)
  return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy
}

function fbm(x, y, seed, octaves) {
  let sum = 0
  let amp = 0.5
  let norm = 0
  for (let o = 0; o < octaves; o++) {
    sum += valueNoise(x, y, seed + o * 101) * amp
    norm += amp
    x *= 2.03
    y *= 2.03
    amp *= 0.5
  }
  return sum / norm
}

const clamp01 = (v) => Math.min(1, Math.max(0, v))
const mix = (a, b, t) => a + (b - a) * t
const mixRgb = (a, b, t) => [mix(a[0], b[0], t), mix(a[1], b[1], t), mix(a[2], b[2], t)]
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16))

// ---- The island ---------------------------------------------------------------

// Named places: where the catalogue puts their zones and what the land looks like there.
const PLACES = {
  'NE Cape': { at: [0.85, 0.125], color: '#7d8f5a' },
  Highlands: { at: [0.34, 0.2], color: '#8a8f77' },
  'North Plains': { at: [0.57, 0.17], color: '#a3a35e' },
  Pits: { at: [0.66, 0.3], color: '#8c7a58' },
  EastLake: { at: [0.8, 0.42], color: '#5f8a4f' },
  'Verdant Forest': { at: [0.24, 0.38], color: '#3f6e3a' },
  'Center Jungle': { at: [0.5, 0.42], color: '#335f33' },
  'West Rail': { at: [0.1, 0.47], color: '#7a8a5c' },
  Swamp: { at: [0.36, 0.6], color: '#4d5a33' },
  Mudflats: { at: [0.15, 0.64], color: '#7b6c4b' },
  'Radio Tower': { at: [0.6, 0.55], color: '#6f845a' },
  'Port hill': { at: [0.74, 0.6], color: '#80876a' },
  'Forks Plains': { at: [0.27, 0.79], color: '#9ea261' },
  Delta: { at: [0.47, 0.8], color: '#a08e5f' },
  'South Plains': { at: [0.66, 0.77], color: '#a6a865' },
  'Sandbank Bay': { at: [0.84, 0.84], color: '#b4a274' },
  'Southern Beach': { at: [0.5, 0.92], color: '#bba97c' },
}
PLACES.Swamps = PLACES.Swamp

const LAKES = [
  { at: [0.8, 0.42], r: [0.045, 0.03] }, // EastLake
  { at: [0.39, 0.63], r: [0.018, 0.012] },
  { at: [0.62, 0.25], r: [0.012, 0.016] },
]

// Rivers as polylines from the hills to the sea; the Delta gets the widest mouth.
const RIVERS = [
  [[0.36, 0.22], [0.4, 0.33], [0.43, 0.45], [0.42, 0.58], [0.45, 0.7], [0.47, 0.82], [0.48, 0.97]],
  [[0.78, 0.43], [0.72, 0.52], [0.7, 0.66], [0.76, 0.78], [0.83, 0.86], [0.9, 0.93]],
  [[0.2, 0.3], [0.18, 0.45], [0.16, 0.58], [0.1, 0.68], [0.03, 0.74]],
  [[0.42, 0.58], [0.33, 0.68], [0.27, 0.8], [0.22, 0.95]],
]

const GRID = 1024 // resolution of the slow fields, sampled bilinearly at every level

function segmentDistance(x, y, ax, ay, bx, by) {
  const dx = bx - ax
  const dy = by - ay
  const t = clamp01(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy))
  return Math.hypot(x - (ax + t * dx), y - (ay + t * dy))
}

// Coarse fields on a GRID x GRID lattice over the map: land (>0 on land), height, water
// inland (0..1 cover of rivers and lakes), and the land colour of the nearest places.
function buildFields() {
  const n = GRID * GRID
  const land = new Float32Array(n)
  const height = new Float32Array(n)
  const inland = new Float32Array(n)
  const color = new Float32Array(n * 3)
  const places = Object.values(PLACES).map((p) => ({ at: p.at, rgb: hex(p.color) }))
  for (let j = 0; j < GRID; j++) {
    for (let i = 0; i < GRID; i++) {
      const u = (i + 0.5) / GRID
      const v = (j + 0.5) / GRID
      const k = j * GRID + i
      // Warp the coast so it is no ellipse.
      const wu = u + (fbm(u * 2.5, v * 2.5, 11, 5) - 0.5) * 0.3
      const wv = v + (fbm(u * 2.5 + 7, v * 2.5 + 3, 13, 5) - 0.5) * 0.3
      const d = Math.hypot((wu - 0.5) / 0.47, (wv - 0.5) / 0.46)
      land[k] = (1 - d) * 1.2 + (fbm(u * 9, v * 9, 17, 4) - 0.5) * 0.3
      height[k] = fbm(u * 7, v * 7, 23, 5) * 0.7 + clamp01(0.35 - Math.hypot(u - 0.34, v - 0.2)) * 1.4

      let water = 0
      for (const lake of LAKES) {
        const e = Math.hypot((u - lake.at[0]) / lake.r[0], (v - lake.at[1]) / lake.r[1])
        water = Math.max(water, clamp01((1.15 - e) * 4))
      }
      const ru = u + (fbm(u * 20, v * 20, 31, 3) - 0.5) * 0.012
      const rv = v + (fbm(u * 20 + 5, v * 20, 37, 3) - 0.5) * 0.012
      for (let r = 0; r < RIVERS.length; r++) {
        const line = RIVERS[r]
        for (let s = 0; s + 1 < line.length; s++) {
          const [ax, ay] = line[s]
          const [bx, by] = line[s + 1]
          const dist = segmentDistance(ru, rv, ax, ay, bx, by)
          // Rivers widen towards the sea.
          const width = 0.0016 + 0.0009 * s + (r === 0 && s >= 4 ? 0.004 : 0)
          water = Math.max(water, clamp01((width - dist) / 0.0012 + 0.5))
        }
      }
      inland[k] = water

      let wsum = 0
      let rgb = [0, 0, 0]
      const cu = u + (fbm(u * 6, v * 6, 41, 3) - 0.5) * 0.08
      const cv = v + (fbm(u * 6, v * 6 + 9, 43, 3) - 0.5) * 0.08
      for (const p of places) {
        const w = Math.exp(-((cu - p.at[0]) ** 2 + (cv - p.at[1]) ** 2) / 0.006)
        wsum += w
        rgb = [rgb[0] + p.rgb[0] * w, rgb[1] + p.rgb[1] * w, rgb[2] + p.rgb[2] * w]
      }
      const base = hex('#6c7d4e')
      for (let c = 0; c < 3; c++) color[k * 3 + c] = (rgb[c] + base[c] * 0.02) / (wsum + 0.02)
    }
  }
  return { land, height, inland, color }
}

function sampler(field, stride = 1) {
  return (u, v, c = 0) => {
    const x = Math.min(GRID - 1.001, Math.max(0, u * GRID - 0.5))
    const y = Math.min(GRID - 1.001, Math.max(0, v * GRID - 0.5))
    const i = Math.floor(x)
    const j = Math.floor(y)
    const fx = x - i
    const fy = y - j
    const at = (ii, jj) => field[(jj * GRID + ii) * stride + c]
    return mix(mix(at(i, j), at(i + 1, j), fx), mix(at(i, j + 1), at(i + 1, j + 1), fx), fy)
  }
}

const SEA_FLOOR = hex('#1d3a3a')
const SHALLOW_FLOOR = hex('#6f8f78')
const SAND = hex('#c8b98a')
const SEA = hex('#2a6f8c')
const SHALLOW_SEA = hex('#4c9bb0')
const RIVER = hex('#3f8aa6')

function render(fields, width, height) {
  const land = sampler(fields.land)
  const heightAt = sampler(fields.height)
  const inland = sampler(fields.inland)
  const colorAt = sampler(fields.color, 3)
  const base = new Uint8ClampedArray(width * height * 4)
  const water = new Uint8ClampedArray(width * height * 4)
  const step = 1 / GRID
  for (let py = 0; py < height; py++) {
    const v = (py + 0.5) / height
    for (let px = 0; px < width; px++) {
      const u = (px + 0.5) / width
      const o = (py * width + px) * 4
      const l = land(u, v)
      // Land shading from the slope of the height field, light from the north-west.
      const dx = heightAt(u + step, v) - heightAt(u - step, v)
      const dy = heightAt(u, v + step) - heightAt(u, v - step)
      const shade = clamp01(0.82 - (dx + dy) * 9)
      const grain = (valueNoise(u * 700, v * 700, 53) - 0.5) * 10
      let rgb
      if (l > 0) {
        const ground = [colorAt(u, v, 0), colorAt(u, v, 1), colorAt(u, v, 2)]
        const beach = clamp01(1 - l / 0.03)
        rgb = mixRgb(ground, SAND, beach).map((c) => c * (0.55 + shade * 0.6) + grain)
      } else {
        rgb = mixRgb(SHALLOW_FLOOR, SEA_FLOOR, clamp01(-l / 0.25))
      }
      // A faint grid every tenth of the map, to read positions by.
      const gu = Math.abs(u * 10 - Math.round(u * 10)) * width / 10
      const gv = Math.abs(v * 10 - Math.round(v * 10)) * height / 10
      const line = Math.max(clamp01(1 - gu / (width / 2048)), clamp01(1 - gv / (height / 2052)))
      rgb = rgb.map((c) => mix(c, 235, line * 0.12))
      base[o] = rgb[0]
      base[o + 1] = rgb[1]
      base[o + 2] = rgb[2]
      base[o + 3] = 255

      // Water: the sea off the coast, rivers and lakes inland.
      const sea = clamp01(-l / 0.012 + 0.5)
      const river = l > 0 ? inland(u, v) : 0
      const cover = Math.max(sea, river)
      if (cover > 0) {
        const wrgb = sea >= river ? mixRgb(SHALLOW_SEA, SEA, clamp01(-l / 0.15)) : RIVER
        water[o] = wrgb[0]
        water[o + 1] = wrgb[1]
        water[o + 2] = wrgb[2]
        water[o + 3] = cover * (sea >= river ? mix(150, 235, clamp01(-l / 0.2)) : 220)
      }
    }
  }
  return { base, water }
}

// ---- The zone catalogue -------------------------------------------------------

const round6 = (v) => Math.round(clamp01(v) * 1e6) / 1e6

// A rough polygon of `corners` corners around a centre; some repeat their first corner.
function polygon(rand, [cx, cy], [rx, ry], corners, closeRepeat) {
  const turn = rand() * Math.PI * 2
  const points = []
  for (let i = 0; i < corners; i++) {
    const a = turn + (i / corners) * Math.PI * 2 + (rand() - 0.5) * (Math.PI / corners)
    const r = 0.7 + rand() * 0.45
    points.push({ left: round6(cx + Math.cos(a) * rx * r), top: round6(cy + Math.sin(a) * ry * r) })
  }
  if (closeRepeat) points.push({ ...points[0] })
  return points
}

function rectangle([x1, y1], [x2, y2]) {
  return [
    { left: x1, top: y1 },
    { left: x2, top: y1 },
    { left: x2, top: y2 },
    { left: x1, top: y2 },
  ]
}

function catalogue() {
  const rand = mulberry32(0x5eed)
  const zones = []
  const around = (name, dx, dy) => [PLACES[name].at[0] + dx, PLACES[name].at[1] + dy]
  // Patrol zones, drawn first (under the larger kinds). Several share a name: some of them lie
  // close together (one label), others further apart (a label each).
  const patrol = [
    ['Center Jungle', 0, 0],
    ['Highlands', 0.05, 0.04],
    ['NE Cape', -0.06, 0.07],
    ['North Plains', -0.04, 0],
    ['North Plains', 0.05, 0.03],
    ['Verdant Forest', -0.03, -0.04],
    ['Verdant Forest', 0.04, 0.05],
    ['Pits', 0, 0],
    ['Swamps', -0.05, -0.03],
    ['Swamps', 0.0, 0.03],
    ['Swamps', 0.03, 0.05],
    ['Swamps', 0.08, -0.01],
    ['Swamps', -0.02, 0.1],
    ['Southern Beach', 0, 0],
    ['West Rail', 0, -0.06],
    ['West Rail', 0.01, 0.07],
    ['Port hill', 0, 0],
    ['Radio Tower', 0, 0],
    ['Delta', -0.05, -0.03],
    ['Delta', 0.02, -0.05],
    ['Delta', 0.06, 0.02],
    ['Delta', -0.02, 0.05],
    ['Delta', 0.03, 0.03],
    ['Forks Plains', -0.04, -0.02],
    ['Forks Plains', 0.03, -0.04],
    ['Forks Plains', 0.02, 0.05],
    ['Sandbank Bay', -0.04, -0.02],
    ['Sandbank Bay', 0.03, 0.02],
    ['Sandbank Bay', -0.01, 0.06],
  ]
  patrol.forEach(([name, dx, dy], i) => {
    const corners = 4 + Math.floor(rand() * 9)
    const size = [0.018 + rand() * 0.014, 0.016 + rand() * 0.014]
    zones.push({ id: `g-g${i + 1}`, name, kind: 'patrol', points: polygon(rand, around(name, dx, dy), size, corners, i % 4 === 0) })
  })
  const migration = [
    ['Highlands', -0.03, -0.03],
    ['Swamps', 0.02, -0.02],
    ['NE Cape', 0, 0],
    ['Delta (MMZ)', 0, 0.02],
    ['South Plains (MMZ)', 0, 0],
    ['Forks Plains', 0, 0.01],
  ]
  migration.forEach(([name, dx, dy], i) => {
    const id = `z${i + 1}`
    // The cape's zone is the catalogue's telling row, a plain rectangle.
    const points =
      name === 'NE Cape'
        ? rectangle([0.7842, 0.0493], [0.9182, 0.2007])
        : polygon(rand, around(name.replace(' (MMZ)', ''), dx, dy), [0.05, 0.045], 10 + Math.floor(rand() * 10), false)
    zones.push({ id, name, kind: 'migration', points })
  })
  const sanctuaries = ['EastLake', 'Highlands', 'Verdant Forest', 'Delta', 'South Plains', 'Swamp', 'Mudflats']
  sanctuaries.forEach((name, i) => {
    const at = around(name, 0, name === 'EastLake' ? 0.05 : 0)
    zones.push({ id: `s-g${40 + i}`, name, kind: 'sanctuary', points: polygon(rand, at, [0.03, 0.026], 16 + Math.floor(rand() * 9), i % 3 === 0) })
  })
  return {
    source: 'Stand-in catalogue drawn by tools/images/make-map.mjs; the web service operator ships the real one.',
    viewBox: '0 0 1 1',
    zones,
  }
}

// ---- Output --------------------------------------------------------------------

async function encoder() {
  const { default: factory } = await import(pathToFileURL(join(codecDir, 'webp_enc.js')).href)
  const wasm = await WebAssembly.compile(readFileSync(join(codecDir, 'webp_enc.wasm')))
  const module = await factory({
    noInitialRun: true,
    instantiateWasm(imports, done) {
      const instance = new WebAssembly.Instance(wasm, imports)
      done(instance)
      return instance.exports
    },
  })
  const { defaultOptions } = await import(pathToFileURL(join(codecDir, '..', '..', 'meta.js')).href)
  return (rgba, width, height, options) => {
    const out = module.encode(rgba, width, height, { ...defaultOptions, ...options })
    if (!out) throw new Error('WebP encoding failed')
    return Buffer.from(out)
  }
}

mkdirSync(outDir, { recursive: true })
const zonesFile = join(outDir, 'zones-brul.json')
const zonesText = JSON.stringify(catalogue(), null, 1) + '\n'
writeFileSync(zonesFile, zonesText)
console.log(`web/public/map/zones-brul.json: ${zonesText.length} bytes`)

const encode = await encoder()
const fields = buildFields()
for (const [width, height] of LEVELS) {
  const { base, water } = render(fields, width, height)
  for (const [layer, rgba, options] of [
    ['gateway', base, { quality: 70, method: 6 }],
    ['water', water, { quality: 70, method: 6, alpha_quality: 90, exact: 0 }],
  ]) {
    const data = encode(rgba, width, height, options)
    writeFileSync(join(outDir, `${layer}-${width}.webp`), data)
    console.log(`web/public/map/${layer}-${width}.webp: ${width}x${height}, ${data.length} bytes`)
  }
}
