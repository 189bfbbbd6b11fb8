// One damage number drawn at a time on a blank canvas, for checking in a real engine that the
// area a frame clears holds every pixel the number drew, and that a number copied from its
// lettering looks as when lettered afresh.
import '../../fonts'
import { DAMAGE_FONT, drawNumber, type Flying } from '../../hud/DamageCanvas'
import { defaultDamageSettings, kindLooks, numberBox, type DamageKind } from '../../hud/damage'

const SIZE = 1000
const canvas = document.createElement('canvas')
canvas.width = SIZE
canvas.height = SIZE
document.body.append(canvas)
const ctx = canvas.getContext('2d', { willReadFrequently: true })!

interface Ink {
  /** Pixels with any ink. */
  inked: number
  /** Inked pixels outside the number's box. */
  outside: number
}

/** What a drawn number looks like, summed: where its ink lies and how much of it there is. */
interface Look {
  inked: number
  alpha: number
  /** The ink's centre, weighted by its alpha. */
  x: number
  y: number
  /** The mean colour where the ink is nearly opaque. */
  rgb: [number, number, number]
}

/** A number copied from its lettering, the same lettered afresh, and the ink on the lettering's edge (-1: none made). */
interface Looks {
  lettered: Look
  drawn: Look
  edge: number
}

const page = window as unknown as {
  kitReady: boolean
  inkOf(kind: DamageKind, down: boolean, t: number, s: number, scale: number, amount: string): Ink
  looks(kind: DamageKind, down: boolean, t: number, s: number, scale: number, amount: string): Looks
}

/** Draws one number alone on the cleared canvas. */
function drawAlone(kind: DamageKind, down: boolean, t: number, s: number, scale: number, amount: string, lettered = true) {
  const opts = { ...defaultDamageSettings, scale }
  const font = kindLooks[kind].font * s * scale
  ctx.setTransform(1, 0, 0, 1, 0, 0)
  ctx.clearRect(0, 0, SIZE, SIZE)
  ctx.font = `500 ${font}px "Be Vietnam Pro", system-ui, sans-serif`
  const f: Flying = { text: amount, kind, down, born: 0, x: SIZE / 2, y: SIZE / 3, life: kindLooks[kind].life, width: ctx.measureText(amount).width, font }
  drawNumber(ctx, f, t * 1000, s, opts, lettered)
  return { f, font }
}

page.looks = (kind, down, t, s, scale, amount) => {
  const look = (lettered: boolean): Look => {
    drawAlone(kind, down, t, s, scale, amount, lettered)
    const data = ctx.getImageData(0, 0, SIZE, SIZE).data
    let [inked, alpha, x, y, solid] = [0, 0, 0, 0, 0]
    const rgb: [number, number, number] = [0, 0, 0]
    for (let i = 0; i < SIZE * SIZE; i++) {
      const a = data[i * 4 + 3]
      if (a === 0) continue
      inked++
      alpha += a
      x += (i % SIZE) * a
      y += Math.floor(i / SIZE) * a
      if (a > 230) {
        solid++
        for (let c = 0; c < 3; c++) rgb[c] += data[i * 4 + c]
      }
    }
    return { inked, alpha, x: x / alpha, y: y / alpha, rgb: rgb.map((c) => c / Math.max(1, solid)) as [number, number, number] }
  }
  // Ink on the lettering's outermost pixels would be ink cut off by the image's edge.
  const { f } = drawAlone(kind, down, t, s, scale, amount)
  let edge = 0
  const image = f.lettering?.image
  if (image) {
    const { width: w, height: h } = image
    const data = image.getContext('2d')!.getImageData(0, 0, w, h).data
    for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) if ((x === 0 || y === 0 || x === w - 1 || y === h - 1) && data[(y * w + x) * 4 + 3] > 0) edge++
  } else {
    edge = -1
  }
  return { lettered: look(true), drawn: look(false), edge }
}

page.inkOf = (kind, down, t, s, scale, amount) => {
  const { f, font } = drawAlone(kind, down, t, s, scale, amount)
  const [x0, y0, x1, y1] = numberBox(f, t, f.width, font, s)
  const data = ctx.getImageData(0, 0, SIZE, SIZE).data
  let inked = 0
  let outside = 0
  for (let y = 0; y < SIZE; y++) {
    for (let x = 0; x < SIZE; x++) {
      if (data[(y * SIZE + x) * 4 + 3] === 0) continue
      inked++
      if (x < x0 || x + 1 > x1 || y < y0 || y + 1 > y1) outside++
    }
  }
  return { inked, outside }
}

document.fonts.load(DAMAGE_FONT).then(() => (page.kitReady = true))
