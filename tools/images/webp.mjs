// A small lossless WebP (VP8L) writer for the stand-in artwork: subtract-green and predictor
// transforms, run-length backward references and canonical prefix codes. Enough for smooth,
// drawn pictures; no colour cache and no meta prefix codes.
//   encodeWebp(width, height, rgba) -> Buffer   (rgba: width * height * 4 bytes, opaque)

class BitWriter {
  constructor() {
    this.bytes = []
    this.acc = 0
    this.count = 0
  }
  // LSB first, as VP8L reads; at most 16 bits at a time.
  put(value, n) {
    if (n > 16) {
      this.put(value & 0xffff, 16)
      this.put(value >>> 16, n - 16)
      return
    }
    this.acc |= value << this.count
    this.count += n
    while (this.count >= 8) {
      this.bytes.push(this.acc & 0xff)
      this.acc >>>= 8
      this.count -= 8
    }
  }
  finish() {
    if (this.count > 0) this.bytes.push(this.acc & 0xff)
    return Buffer.from(this.bytes)
  }
}

// Huffman code lengths limited to `maxLen`; counts are halved until the tree fits.
function codeLengths(freqs, maxLen) {
  let f = freqs.slice()
  for (;;) {
    const lens = huffmanLengths(f)
    if (Math.max(0, ...lens) <= maxLen) return lens
    f = f.map((x) => (x ? Math.max(1, x >> 1) : 0))
  }
}

function huffmanLengths(freqs) {
  const lens = new Array(freqs.length).fill(0)
  // Nodes: [weight, symbols]; the two lightest merge until one is left (tie: lower first index).
  let nodes = freqs.flatMap((w, s) => (w > 0 ? [[w, [s]]] : []))
  if (nodes.length === 1) lens[nodes[0][1][0]] = 1
  while (nodes.length > 1) {
    nodes.sort((a, b) => a[0] - b[0] || a[1][0] - b[1][0])
    const [a, b] = nodes.splice(0, 2)
    for (const s of a[1]) lens[s] += 1
    for (const s of b[1]) lens[s] += 1
    nodes.push([a[0] + b[0], a[1].concat(b[1])])
  }
  return lens
}

// Canonical codes, bit-reversed for LSB-first writing.
function canonicalCodes(lens) {
  const maxLen = Math.max(0, ...lens)
  const count = new Array(maxLen + 1).fill(0)
  for (const l of lens) if (l) count[l] += 1
  // count[0] stays 0, so the shortest codes start at 0.
  const next = new Array(maxLen + 1).fill(0)
  let code = 0
  for (let l = 1; l <= maxLen; l++) {
    code = (code + count[l - 1]) << 1
    next[l] = code
  }
  return lens.map((l) => {
    if (!l) return 0
    const c = next[l]++
    let r = 0
    for (let i = 0; i < l; i++) r |= ((c >> i) & 1) << (l - 1 - i)
    return r
  })
}

const CODE_LENGTH_ORDER = [17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]

/** Writes one prefix code's description; returns {lens, codes} to write its symbols with. */
function writePrefixCode(bits, freqs) {
  const used = []
  freqs.forEach((f, s) => f > 0 && used.push(s))
  if (used.length <= 2 && used.every((s) => s < 256)) {
    const symbols = used.length ? used : [0]
    bits.put(1, 1) // simple code
    bits.put(symbols.length - 1, 1)
    if (symbols[0] < 2) {
      bits.put(0, 1)
      bits.put(symbols[0], 1)
    } else {
      bits.put(1, 1)
      bits.put(symbols[0], 8)
    }
    if (symbols.length === 2) bits.put(symbols[1], 8)
    const lens = new Array(freqs.length).fill(0)
    if (symbols.length === 2) for (const s of symbols) lens[s] = 1
    return { lens, codes: canonicalCodes(lens) }
  }
  const f = freqs.slice()
  if (used.length === 1) f[used[0] === 0 ? 1 : 0] = 1 // a lone symbol needs a partner
  const lens = codeLengths(f, 15)
  const codes = canonicalCodes(lens)

  const clFreq = new Array(19).fill(0)
  for (const l of lens) clFreq[l] += 1
  if (clFreq.filter(Boolean).length === 1) clFreq[clFreq[0] ? 1 : 0] = 1
  const clLens = codeLengths(clFreq, 7)
  const clCodes = canonicalCodes(clLens)
  let n = 19
  while (n > 4 && clLens[CODE_LENGTH_ORDER[n - 1]] === 0) n -= 1
  bits.put(0, 1) // normal code
  bits.put(n - 4, 4)
  for (let i = 0; i < n; i++) bits.put(clLens[CODE_LENGTH_ORDER[i]], 3)
  bits.put(0, 1) // every symbol of the alphabet follows
  for (const l of lens) bits.put(clCodes[l], clLens[l])
  return { lens, codes }
}

// Lengths and distances: a prefix symbol and extra bits.
function prefixOf(value) {
  const v = value - 1
  if (v < 4) return { symbol: v, extraBits: 0, extra: 0 }
  const h = 31 - Math.clz32(v)
  const second = (v >> (h - 1)) & 1
  return { symbol: 2 * h + second, extraBits: h - 1, extra: v & ((1 << (h - 1)) - 1) }
}

const MAX_COPY = 4096
// Plane codes of the two distances used: the pixel above and the pixel to the left.
const PLANE_ABOVE = 1
const PLANE_LEFT = 2

/** Writes an entropy-coded image of ARGB values (Uint32Array). */
function writeImage(bits, argb, width, main) {
  // Greedy runs against the pixel to the left or above.
  const tokens = []
  for (let i = 0; i < argb.length; ) {
    let left = 0
    let up = 0
    if (i >= 1) while (left < MAX_COPY && i + left < argb.length && argb[i + left] === argb[i + left - 1]) left++
    if (i >= width) while (up < MAX_COPY && i + up < argb.length && argb[i + up] === argb[i + up - width]) up++
    const best = Math.max(left, up)
    if (best >= 3) {
      tokens.push({ copy: best, plane: up > left ? PLANE_ABOVE : PLANE_LEFT })
      i += best
    } else {
      tokens.push({ pixel: argb[i] })
      i += 1
    }
  }
  const green = new Array(256 + 24).fill(0)
  const red = new Array(256).fill(0)
  const blue = new Array(256).fill(0)
  const alpha = new Array(256).fill(0)
  const dist = new Array(40).fill(0)
  for (const t of tokens) {
    if (t.copy) {
      green[256 + prefixOf(t.copy).symbol] += 1
      dist[prefixOf(t.plane).symbol] += 1
    } else {
      green[(t.pixel >>> 8) & 0xff] += 1
      red[(t.pixel >>> 16) & 0xff] += 1
      blue[t.pixel & 0xff] += 1
      alpha[t.pixel >>> 24] += 1
    }
  }
  bits.put(0, 1) // no colour cache
  if (main) bits.put(0, 1) // one set of prefix codes for the whole image
  const [g, r, b, a, d] = [green, red, blue, alpha, dist].map((f) => writePrefixCode(bits, f))
  const sym = (code, s) => bits.put(code.codes[s], code.lens[s])
  for (const t of tokens) {
    if (t.copy) {
      const len = prefixOf(t.copy)
      sym(g, 256 + len.symbol)
      bits.put(len.extra, len.extraBits)
      const p = prefixOf(t.plane)
      sym(d, p.symbol)
      bits.put(p.extra, p.extraBits)
    } else {
      sym(g, (t.pixel >>> 8) & 0xff)
      sym(r, (t.pixel >>> 16) & 0xff)
      sym(b, t.pixel & 0xff)
      sym(a, t.pixel >>> 24)
    }
  }
}

const avg2 = (x, y) =>
  ((((x >>> 24) + (y >>> 24)) >>> 1) << 24) |
  (((((x >>> 16) & 0xff) + ((y >>> 16) & 0xff)) >>> 1) << 16) |
  (((((x >>> 8) & 0xff) + ((y >>> 8) & 0xff)) >>> 1) << 8) |
  (((x & 0xff) + (y & 0xff)) >>> 1)

const PREDICTORS = {
  1: (L) => L,
  2: (L, T) => T,
  7: (L, T) => avg2(L, T) >>> 0,
}

function residual(p, q) {
  let out = 0
  for (let shift = 0; shift < 32; shift += 8) out |= (((p >>> shift) - (q >>> shift)) & 0xff) << shift
  return out >>> 0
}

const BLOCK_BITS = 5

export function encodeWebp(width, height, rgba) {
  const n = width * height
  // ARGB with green subtracted from red and blue.
  const argb = new Uint32Array(n)
  for (let i = 0; i < n; i++) {
    const [r, g, b, a] = [rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]]
    argb[i] = ((a << 24) | (((r - g) & 0xff) << 16) | (g << 8) | ((b - g) & 0xff)) >>> 0
  }
  // One predictor per 32 x 32 block: the one with the smallest residuals.
  const bw = Math.ceil(width / (1 << BLOCK_BITS))
  const bh = Math.ceil(height / (1 << BLOCK_BITS))
  const modes = new Uint32Array(bw * bh)
  const at = (x, y) => argb[y * width + x]
  const predict = (x, y, mode) => {
    if (x === 0 && y === 0) return 0xff000000
    if (y === 0) return at(x - 1, 0)
    if (x === 0) return at(0, y - 1)
    return PREDICTORS[mode](at(x - 1, y), at(x, y - 1))
  }
  const cost = (v) => {
    let c = 0
    for (let shift = 0; shift < 32; shift += 8) {
      const d = (v >>> shift) & 0xff
      c += Math.min(d, 256 - d)
    }
    return c
  }
  for (let by = 0; by < bh; by++) {
    for (let bx = 0; bx < bw; bx++) {
      let best = 1
      let bestCost = Infinity
      for (const mode of [1, 2, 7]) {
        let c = 0
        for (let y = by << BLOCK_BITS; y < Math.min(height, (by + 1) << BLOCK_BITS); y++) {
          for (let x = bx << BLOCK_BITS; x < Math.min(width, (bx + 1) << BLOCK_BITS); x++) {
            c += cost(residual(at(x, y), predict(x, y, mode)))
          }
        }
        if (c < bestCost) [best, bestCost] = [mode, c]
      }
      modes[by * bw + bx] = (0xff000000 | (best << 8)) >>> 0
    }
  }
  const res = new Uint32Array(n)
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const mode = (modes[(y >> BLOCK_BITS) * bw + (x >> BLOCK_BITS)] >>> 8) & 0xff
      res[y * width + x] = residual(at(x, y), predict(x, y, mode))
    }
  }

  const bits = new BitWriter()
  bits.put(0x2f, 8)
  bits.put(width - 1, 14)
  bits.put(height - 1, 14)
  bits.put(0, 1) // no alpha used
  bits.put(0, 3) // version
  bits.put(1, 1)
  bits.put(2, 2) // subtract green
  bits.put(1, 1)
  bits.put(0, 2) // predictor
  bits.put(BLOCK_BITS - 2, 3)
  writeImage(bits, modes, bw, false)
  bits.put(0, 1) // no more transforms
  writeImage(bits, res, width, true)
  const vp8l = bits.finish()

  const pad = vp8l.length & 1
  const header = Buffer.alloc(20)
  header.write('RIFF', 0, 'ascii')
  header.writeUInt32LE(12 + vp8l.length + pad, 4)
  header.write('WEBP', 8, 'ascii')
  header.write('VP8L', 12, 'ascii')
  header.writeUInt32LE(vp8l.length, 16)
  return Buffer.concat([header, vp8l, Buffer.alloc(pad)])
}
