// One damage number drawn at a time on a blank canvas, for checking in a real engine that the
// area a frame clears holds every pixel the number drew.
import '../../fonts'
import { DAMAGE_FONT, drawNumber } from '../../hud/DamageCanvas'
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

const page = window as unknown as { kitReady: boolean; inkOf(kind: DamageKind, down: boolean, t: number, s: number, scale: number, amount: string): Ink }

page.inkOf = (kind, down, t, s, scale, amount) => {
  const opts = { ...defaultDamageSettings, scale }
  const font = kindLooks[kind].font * s * scale
  ctx.setTransform(1, 0, 0, 1, 0, 0)
  ctx.clearRect(0, 0, SIZE, SIZE)
  ctx.font = `500 ${font}px "Be Vietnam Pro", system-ui, sans-serif`
  const f = { text: amount, kind, down, born: 0, x: SIZE / 2, y: SIZE / 3, life: kindLooks[kind].life, width: ctx.measureText(amount).width, font }
  drawNumber(ctx, f, t * 1000, s, opts)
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
