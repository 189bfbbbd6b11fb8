#!/usr/bin/env node
// Stand-ins for the web service's dino files: the catalogue, a few species as meshopt-compressed
// GLB models with an idle clip, their reference-colour skin patterns and the optional maps, and
// the shared detail normal texture. The real files are the web service's data; these exercise
// every path of the pages' 3D code. Deterministic: the same run writes the same bytes.
// The output is committed; run this again only when the stand-ins change (npm ci in web/ first):
//   node tools/dino/make-dino.mjs [out-folder]
import { mkdirSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { dirname, join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { deflateSync } from 'node:zlib'

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..')
const fromWeb = createRequire(join(root, 'web', 'package.json'))
const load = (name) => import(pathToFileURL(fromWeb.resolve(name)).href)
const { Document, Logger, NodeIO } = await load('@gltf-transform/core')
const { ALL_EXTENSIONS } = await load('@gltf-transform/extensions')
const { meshopt } = await load('@gltf-transform/functions')
const { MeshoptEncoder } = await load('meshoptimizer')

// ---------------------------------------------------------------- PNG

const CRC = new Int32Array(256).map((_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c
})
function crc32(bytes) {
  let c = -1
  for (const b of bytes) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8)
  return (c ^ -1) >>> 0
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length)
  out.writeUInt32BE(data.length, 0)
  out.write(type, 4, 'ascii')
  data.copy(out, 8)
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length)
  return out
}
/** RGBA pixels (width × height × 4) as a PNG file. */
function png(width, height, rgba) {
  const header = Buffer.alloc(13)
  header.writeUInt32BE(width, 0)
  header.writeUInt32BE(height, 4)
  header.set([8, 6, 0, 0, 0], 8)
  const rows = Buffer.alloc((width * 4 + 1) * height)
  for (let y = 0; y < height; y++) {
    rows[y * (width * 4 + 1)] = 0
    Buffer.from(rgba.buffer, y * width * 4, width * 4).copy(rows, y * (width * 4 + 1) + 1)
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ])
}
function image(size, paint) {
  const rgba = new Uint8Array(size * size * 4)
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const [r, g, b, a = 255] = paint(x / size, y / size)
      rgba.set([r, g, b, a].map((c) => Math.max(0, Math.min(255, Math.round(c)))), (y * size + x) * 4)
    }
  }
  return png(size, size, rgba)
}

// A smooth, repeatable value noise in 0..1.
function hash(x, y, seed) {
  let h = (x * 374761393 + y * 668265263 + seed * 2147483647) | 0
  h = Math.imul(h ^ (h >>> 13), 1274126177)
  return ((h ^ (h >>> 16)) >>> 0) / 4294967295
}
function noise(u, v, scale, seed) {
  const x = u * scale
  const y = v * scale
  const xi = Math.floor(x)
  const yi = Math.floor(y)
  const fx = x - xi
  const fy = y - yi
  const s = (t) => t * t * (3 - 2 * t)
  const a = hash(xi, yi, seed) + (hash(xi + 1, yi, seed) - hash(xi, yi, seed)) * s(fx)
  const b = hash(xi, yi + 1, seed) + (hash(xi + 1, yi + 1, seed) - hash(xi, yi + 1, seed)) * s(fx)
  return a + (b - a) * s(fy)
}

// ---------------------------------------------------------------- skin layout
// Every part of a model maps its length to a column range of the skin and the way round it to
// rows: 0 along the back, 1 along the belly. The display parts (frill, plates, crest) use the
// last columns.
const COLUMNS = {
  torso: [0, 0.3],
  tail: [0.3, 0.5],
  head: [0.5, 0.7],
  legs: [0.7, 0.85],
  display: [0.86, 0.99],
}

// Reference hues of the palette slots.
const SLOT = {
  display: [255, 0, 0],
  underbelly: [0, 255, 0],
  flank: [0, 1, 245],
  body: [0, 255, 241],
  markings: [255, 0, 255],
  detail: [255, 255, 0],
}

/** The skin pattern: each region in its slot's hue, its brightness the shading. */
function pattern(kind, seed) {
  return (u, v) => {
    const shade = 0.62 + 0.38 * noise(u, v, 24, seed)
    const hue = (slot) => SLOT[slot].map((c) => c * shade)
    if (u >= COLUMNS.display[0]) return hue('display')
    if (v > 0.64) return hue('underbelly')
    if (v > 0.42) {
      // A few speckles of the detail colour on the flanks.
      return noise(u, v, 60, seed + 7) > 0.82 ? hue('detail') : hue('flank')
    }
    const marked =
      kind === 'stripes'
        ? Math.sin(u * 90 + noise(u, v, 8, seed) * 3) > 0.45 && v < 0.36
        : noise(u, v, 30, seed + 3) > 0.66
    if (marked) return hue('markings')
    // A thin grey seam that belongs to no slot keeps its own colour.
    if (v > 0.405 && v < 0.42) return [128, 128, 128]
    return hue('body')
  }
}

const flatNormal = (seed, strength) => (u, v) => {
  const dx = noise(u + 0.01, v, 16, seed) - noise(u - 0.01, v, 16, seed)
  const dy = noise(u, v + 0.01, 16, seed) - noise(u, v - 0.01, 16, seed)
  const n = [-dx * strength, -dy * strength, 1]
  const l = Math.hypot(...n)
  return n.map((c) => (c / l) * 127.5 + 127.5)
}

// Shading: green × blue darkens creases.
const shading = (seed) => (u, v) => [0, 255 * (0.55 + 0.45 * noise(u, v, 16, seed)), 255 - 80 * Math.max(0, v - 0.7) * 3, 255]

// Teeth (red) at the head's front underside, mouth (green) above it, claws (blue) at the legs' ends.
function teethMouthClaws(mouthWidth) {
  return (u, v) => {
    const head = u > COLUMNS.head[1] - mouthWidth && u < COLUMNS.head[1]
    const claws = u > COLUMNS.legs[1] - 0.015 && u < COLUMNS.legs[1]
    return [head && v > 0.75 ? 255 : 0, head && v > 0.55 && v <= 0.75 ? 200 : 0, claws ? 255 : 0, 255]
  }
}

// Overlay mask: red along the back, green in blotches on the flanks.
const overlayMask = (seed) => (u, v) => [
  v < 0.18 && u < COLUMNS.display[0] ? 255 : 0,
  v > 0.42 && v < 0.64 && noise(u, v, 12, seed) > 0.6 ? 255 : 0,
  0,
  255,
]

// ---------------------------------------------------------------- geometry

const vec = {
  add: (a, b) => a.map((c, i) => c + b[i]),
  scale: (a, s) => a.map((c) => c * s),
  sub: (a, b) => a.map((c, i) => c - b[i]),
  cross: (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]],
  norm: (a) => {
    const l = Math.hypot(...a)
    return l > 1e-9 ? a.map((c) => c / l) : [0, 1, 0]
  },
  lerp: (a, b, t) => a.map((c, i) => c + (b[i] - c) * t),
}

/**
 * A tube along a spine: `rings` points of { at: [x, y, z], up: radius upwards, side: radius
 * sideways }. Ends of radius 0 close the tube. Mapped to `columns` along its length.
 */
function tube(rings, columns, around = 24) {
  const positions = []
  const uvs = []
  const indices = []
  const n = rings.length
  for (let i = 0; i < n; i++) {
    const prev = rings[Math.max(0, i - 1)].at
    const next = rings[Math.min(n - 1, i + 1)].at
    const forward = vec.norm(vec.sub(next, prev))
    const side = vec.norm(vec.cross(forward, [0, 1, 0]))
    const up = vec.norm(vec.cross(side, forward))
    for (let k = 0; k <= around; k++) {
      const a = (k / around) * Math.PI * 2
      const p = vec.add(
        rings[i].at,
        vec.add(vec.scale(up, Math.cos(a) * rings[i].up), vec.scale(side, Math.sin(a) * rings[i].side)),
      )
      positions.push(...p)
      const round = a <= Math.PI ? a / Math.PI : (2 * Math.PI - a) / Math.PI
      uvs.push(columns[0] + (columns[1] - columns[0]) * (i / (n - 1)), round)
    }
  }
  for (let i = 0; i < n - 1; i++) {
    for (let k = 0; k < around; k++) {
      const a = i * (around + 1) + k
      const b = a + around + 1
      indices.push(a, a + 1, b, a + 1, b + 1, b)
    }
  }
  return { positions, uvs, indices }
}

/** Rings of an ellipsoid-like body from `from` to `to` with the radii profile `profile(t)`. */
function spine(from, to, count, up, side, profile, bend = () => [0, 0, 0]) {
  return Array.from({ length: count }, (_, i) => {
    const t = i / (count - 1)
    const r = profile(t)
    return { at: vec.add(vec.lerp(from, to, t), bend(t)), up: up * r, side: side * r }
  })
}
const egg = (t) => Math.sqrt(Math.max(0, 1 - (2 * t - 1) ** 2))
const taper = (start, end) => (t) => (t === 1 ? 0 : start + (end - start) * t)

// Smooth vertex normals from the faces.
function normals(positions, indices) {
  const out = new Float32Array(positions.length)
  for (let i = 0; i < indices.length; i += 3) {
    const [a, b, c] = [indices[i], indices[i + 1], indices[i + 2]].map((k) => positions.slice(k * 3, k * 3 + 3))
    const n = vec.cross(vec.sub(b, a), vec.sub(c, a))
    for (const k of [indices[i], indices[i + 1], indices[i + 2]]) for (let j = 0; j < 3; j++) out[k * 3 + j] += n[j]
  }
  for (let k = 0; k < out.length; k += 3) {
    const n = vec.norm([out[k], out[k + 1], out[k + 2]])
    out.set(n, k)
  }
  return out
}

function merge(parts) {
  const positions = []
  const uvs = []
  const indices = []
  for (const p of parts) {
    const base = positions.length / 3
    positions.push(...p.positions)
    uvs.push(...p.uvs)
    indices.push(...p.indices.map((i) => i + base))
  }
  return { positions, uvs, indices }
}

/** A species' parts, in model units (z forward, y up, feet at y = 0). */
function body(shape, around) {
  const { length, height, girth } = shape
  const hip = [0, height, 0]
  const torso = tube(
    spine([0, height, -length * 0.18], [0, height + girth * 0.1, length * 0.2], 14, girth, girth * 0.8, egg),
    COLUMNS.torso,
    around,
  )
  const legs = []
  const legPairs = shape.biped ? [[-0.05, 1]] : [[-0.12, 1], [0.14, 0.85]]
  for (const [at, size] of legPairs) {
    for (const sideSign of [-1, 1]) {
      const top = [sideSign * girth * 0.55, height, length * at]
      legs.push(
        tube(
          spine(top, [top[0], 0, top[2] + 0.1], 6, girth * 0.32 * size, girth * 0.28 * size, taper(1, 0.55)),
          COLUMNS.legs,
          around / 2,
        ),
      )
    }
  }
  const extras = []
  if (shape.arms) {
    for (const sideSign of [-1, 1]) {
      const top = [sideSign * girth * 0.6, height + girth * 0.1, length * 0.16]
      extras.push(tube(spine(top, vec.add(top, [0, -girth * 0.6, girth * 0.35]), 4, 0.12, 0.1, taper(1, 0.5)), COLUMNS.legs, 8))
    }
  }
  if (shape.plates) {
    for (let i = 0; i < shape.plates; i++) {
      const z = length * (-0.3 + (i / shape.plates) * 0.55)
      const y = height + girth * (0.75 + 0.2 * Math.sin((i / shape.plates) * Math.PI))
      extras.push(tube(spine([0, y, z], [0, y + girth * 0.7, z + 0.05], 5, 0.5, 0.05, taper(1, 0.1)), COLUMNS.display, 8))
    }
  }
  return { hip, parts: merge([torso, ...legs, ...extras]) }
}

function tail(shape, around) {
  const { length, girth } = shape
  return tube(
    spine([0, 0, 0], [0, -girth * 0.4, -length * 0.55], 16, girth * 0.7, girth * 0.6, taper(1, 0.05), (t) => [
      0,
      Math.sin(t * Math.PI) * girth * 0.25,
      0,
    ]),
    COLUMNS.tail,
    around,
  )
}

function head(shape, around) {
  const { length, girth } = shape
  const neckEnd = [0, girth * shape.neckRise, length * 0.14]
  const neck = tube(spine([0, 0, 0], neckEnd, 6, girth * 0.55, girth * 0.5, taper(1, 0.8)), COLUMNS.head, around)
  const skull = shape.headSize * girth
  const headParts = [
    neck,
    tube(spine(vec.add(neckEnd, [0, 0, -skull * 0.3]), vec.add(neckEnd, [0, -skull * 0.2, skull * 1.6]), 10, skull * 0.55, skull * 0.45, egg), COLUMNS.head, around),
  ]
  if (shape.frill) {
    headParts.push(
      tube(spine(vec.add(neckEnd, [0, skull * 0.2, -skull * 0.1]), vec.add(neckEnd, [0, skull * 0.9, -skull * 0.5]), 6, skull * 1.1, skull * 0.9, egg), COLUMNS.display, around),
    )
  }
  for (const horn of shape.horns ?? []) {
    const base = vec.add(neckEnd, horn.at.map((c) => c * skull))
    headParts.push(tube(spine(base, vec.add(base, horn.dir.map((c) => c * skull)), 5, skull * 0.12, skull * 0.12, taper(1, 0.2)), COLUMNS.legs, 8))
  }
  if (shape.crest) {
    headParts.push(
      tube(spine(vec.add(neckEnd, [0, skull * 0.4, 0]), vec.add(neckEnd, [0, skull * 0.5, skull * 1.2]), 6, skull * 0.35, skull * 0.05, egg), COLUMNS.display, around),
    )
  }
  const eyes = [-1, 1].map((sideSign) => {
    const at = vec.add(neckEnd, [sideSign * skull * 0.42, skull * 0.12, skull * 0.5])
    return tube(spine(vec.add(at, [0, 0, -skull * 0.09]), vec.add(at, [0, 0, skull * 0.09]), 6, skull * 0.09, skull * 0.09, egg), [0, 0.01], 10)
  })
  return { neckEnd, parts: merge(headParts), eyes }
}

// ---------------------------------------------------------------- glTF

function addPrimitive(doc, buffer, geometry, material) {
  const positions = new Float32Array(geometry.positions)
  const accessor = (type, array) => doc.createAccessor().setType(type).setArray(array).setBuffer(buffer)
  return doc
    .createPrimitive()
    .setAttribute('POSITION', accessor('VEC3', positions))
    .setAttribute('NORMAL', accessor('VEC3', normals(geometry.positions, geometry.indices)))
    .setAttribute('TEXCOORD_0', accessor('VEC2', new Float32Array(geometry.uvs)))
    .setIndices(accessor('SCALAR', new Uint32Array(geometry.indices)))
    .setMaterial(material)
}

function quatY(angle) {
  return [0, Math.sin(angle / 2), 0, Math.cos(angle / 2)]
}
function quatX(angle) {
  return [Math.sin(angle / 2), 0, 0, Math.cos(angle / 2)]
}

async function model(shape, around = 28) {
  const doc = new Document().setLogger(new Logger(Logger.Verbosity.WARN))
  const scene = doc.createScene('Scene')
  doc.getRoot().setDefaultScene(scene)
  const buffer = doc.createBuffer()
  const skin = doc.createMaterial('M_Skin').setBaseColorFactor([1, 1, 1, 1]).setRoughnessFactor(0.9)
  const eyeL = doc.createMaterial('MI_Eye_L').setBaseColorFactor([0.8, 0.6, 0.2, 1])
  const eyeR = doc.createMaterial('MI_Eye_R').setBaseColorFactor([0.8, 0.6, 0.2, 1])

  const b = body(shape, around)
  const h = head(shape, around)
  const meshOf = (name, ...primitives) => {
    const mesh = doc.createMesh(name)
    for (const p of primitives) mesh.addPrimitive(p)
    return mesh
  }
  const dino = doc.createNode('Dino')
  const torsoNode = doc.createNode('Body').setMesh(meshOf('Body', addPrimitive(doc, buffer, b.parts, skin)))
  const tailNode = doc
    .createNode('Tail')
    .setTranslation([0, shape.height, -shape.length * 0.16])
    .setMesh(meshOf('Tail', addPrimitive(doc, buffer, tail(shape, around), skin)))
  const headNode = doc
    .createNode('Head')
    .setTranslation([0, shape.height + shape.girth * 0.2, shape.length * 0.18])
    .setMesh(meshOf('Head', addPrimitive(doc, buffer, h.parts, skin)))
  // Eyes are meshes of their own whose first material is an eye material.
  headNode.addChild(doc.createNode('EyeL').setMesh(meshOf('EyeL', addPrimitive(doc, buffer, h.eyes[0], eyeL))))
  headNode.addChild(doc.createNode('EyeR').setMesh(meshOf('EyeR', addPrimitive(doc, buffer, h.eyes[1], eyeR))))
  dino.addChild(torsoNode).addChild(tailNode).addChild(headNode)
  scene.addChild(dino)

  // Two clips: a slow idle (tail sway, head bob) and a quicker one, so the preview clip is chosen
  // by name.
  for (const [name, period, sway] of [
    ['Idle', 3.2, 0.16],
    ['Alert', 1.2, 0.3],
  ]) {
    const steps = 9
    const times = new Float32Array(Array.from({ length: steps }, (_, i) => (i / (steps - 1)) * period))
    const tailKeys = new Float32Array(Array.from(times, (t) => quatY(Math.sin((t / period) * Math.PI * 2) * sway)).flat())
    const headKeys = new Float32Array(Array.from(times, (t) => quatX(Math.sin((t / period) * Math.PI * 2) * sway * 0.3)).flat())
    const input = doc.createAccessor().setType('SCALAR').setArray(times).setBuffer(buffer)
    const clip = doc.createAnimation(name)
    for (const [node, keys] of [
      [tailNode, tailKeys],
      [headNode, headKeys],
    ]) {
      const sampler = doc
        .createAnimationSampler()
        .setInput(input)
        .setOutput(doc.createAccessor().setType('VEC4').setArray(keys).setBuffer(buffer))
        .setInterpolation('LINEAR')
      clip.addSampler(sampler).addChannel(doc.createAnimationChannel().setTargetNode(node).setTargetPath('rotation').setSampler(sampler))
    }
  }

  const io = new NodeIO().registerExtensions(ALL_EXTENSIONS).registerDependencies({ 'meshopt.encoder': MeshoptEncoder })
  await MeshoptEncoder.ready
  await doc.transform(meshopt({ encoder: MeshoptEncoder, level: 'medium' }))
  return Buffer.from(await io.writeBinary(doc))
}

// ---------------------------------------------------------------- species

const SPECIES = [
  {
    name: 'Tenontosaurus',
    folder: 'tenontosaurus',
    shape: { length: 9, height: 2.2, girth: 1.1, neckRise: 0.5, headSize: 0.7 },
    patterns: ['stripes'],
    maps: {},
    glb: { glbScale: 1, glbPosition: [0, -2.4, 0] },
  },
  {
    name: 'Triceratops',
    folder: 'triceratops',
    shape: {
      length: 10,
      height: 2.4,
      girth: 1.6,
      neckRise: 0.1,
      headSize: 1,
      frill: true,
      horns: [
        { at: [-0.3, 0.5, 0.6], dir: [-0.1, 0.6, 1.2] },
        { at: [0.3, 0.5, 0.6], dir: [0.1, 0.6, 1.2] },
        { at: [0, -0.05, 1.4], dir: [0, 0.5, 0.4] },
      ],
    },
    patterns: ['stripes', 'spots'],
    maps: { racMap: true },
    glb: { glbScale: 0.95, glbPosition: [0, -2.6, 0], previewClip: 'Idle' },
  },
  {
    name: 'Tyrannosaurus',
    folder: 'tyrannosaurus',
    shape: { length: 12, height: 3.6, girth: 1.5, neckRise: 0.6, headSize: 1.25, biped: true, arms: true, crest: false },
    patterns: ['stripes', 'spots'],
    maps: { racMap: true, tmcMap: true, patternMasks: true },
    glb: { glbScale: 0.9, glbPosition: [0, -3, 0], previewClip: 'Alert' },
  },
  {
    name: 'Stegosaurus',
    folder: 'stegosaurus',
    shape: { length: 10, height: 2.6, girth: 1.5, neckRise: -0.2, headSize: 0.6, plates: 9 },
    patterns: ['spots'],
    maps: { maskMap: true },
    overlayDefaults: [
      { color: '#7a2f22', alpha: 0.45 },
      { color: '#d9bb72', alpha: 0.3 },
      { color: '#000000', alpha: 0 },
    ],
    glb: { glbScale: 0.95, glbPosition: [0, -2.8, 0] },
  },
]

const TEX = 256

async function writeAll(out) {
  const files = new Map()
  const put = (path, bytes) => files.set(path, bytes)
  const catalog = {}
  put('shared/T_DinoSkinDetail_5_N.png', image(64, flatNormal(99, 6)))
  for (const [index, s] of SPECIES.entries()) {
    const seed = index * 17 + 1
    const asset = (file) => `/api/assets/dino/${s.folder}/${file}`
    const entry = { glbModel: asset(`${s.name}.glb`), patterns: {} }
    put(`${s.folder}/${s.name}.glb`, await model(s.shape))
    s.patterns.forEach((kind, i) => {
      const file = `T_${s.name}_Pattern_${i + 1}.png`
      put(`${s.folder}/${file}`, image(TEX, pattern(kind, seed + i)))
      entry.patterns[String(i + 1)] = asset(file)
    })
    if (s.maps.patternMasks) {
      entry.patternMasks = {}
      s.patterns.forEach((_, i) => {
        const file = `T_${s.name}_TMC_${i + 1}.png`
        put(`${s.folder}/${file}`, image(TEX, teethMouthClaws(0.02 + 0.015 * i)))
        entry.patternMasks[String(i + 1)] = asset(file)
      })
    }
    if (s.maps.tmcMap) {
      put(`${s.folder}/T_${s.name}_TMC.png`, image(TEX, teethMouthClaws(0.02)))
      entry.tmcMap = asset(`T_${s.name}_TMC.png`)
    }
    put(`${s.folder}/T_${s.name}_N.png`, image(TEX / 2, flatNormal(seed, 3)))
    entry.normalMap = asset(`T_${s.name}_N.png`)
    if (s.maps.racMap) {
      put(`${s.folder}/T_${s.name}_RAC.png`, image(TEX, shading(seed)))
      entry.racMap = asset(`T_${s.name}_RAC.png`)
    }
    if (s.maps.maskMap) {
      put(`${s.folder}/T_${s.name}_Mask.png`, image(TEX, overlayMask(seed)))
      entry.maskMap = asset(`T_${s.name}_Mask.png`)
    }
    entry.overlayDefaults = s.overlayDefaults ?? []
    entry.detailScale = 12
    Object.assign(entry, s.glb)
    catalog[s.name] = entry
  }
  put('catalog.json', Buffer.from(`${JSON.stringify(catalog, null, 2)}\n`))
  for (const [path, bytes] of files) {
    mkdirSync(dirname(join(out, path)), { recursive: true })
    writeFileSync(join(out, path), bytes)
  }
  return files
}

const out = process.argv[2] ?? join(root, 'tools', 'dino', 'stand-ins')
const files = await writeAll(out)
let total = 0
for (const bytes of files.values()) total += bytes.length
console.log(`${files.size} files, ${total} bytes in ${out}`)
