// Floating damage numbers over the whole overlay window: dealt damage rises from the middle,
// damage taken drops to the right of it; bone hits crack, fractures break apart.
// One canvas serves every number. Over the game it covers only where the numbers of the moment
// fly, and nothing once they are gone; each frame clears only what the last one drew: on a software renderer the window is
// composed again for every frame, and a canvas as large as the window costs that much more to
// clear, upload and blend. It draws only while numbers live, and reads no layout while it does.

import { useEffect, useImperativeHandle, useMemo, useRef, type Ref } from 'react'
import type { DamageSettings } from '../ipc/types'
import { contains, crackGap, kindLooks, lifeBox, motionAt, numberBox, pixelBox, spawnNumber, union, withNumber, type Box, type DamageKind, type Floating } from './damage'
import { hudScale } from './geometry'

export interface DamageCanvasHandle {
  spawn(amount: number, kind: DamageKind, down?: boolean): void
}

export interface DamageCanvasProps {
  opts: DamageSettings
  preview?: boolean
  class?: string
  ref?: Ref<DamageCanvasHandle>
}

const FAMILY = '"Be Vietnam Pro", system-ui, sans-serif'
/** Loaded before the first draw, so the first number is not drawn in a fallback font. */
export const DAMAGE_FONT = `500 34px ${FAMILY}`

let danger: string | null = null
/** The theme's danger colour, read once from the style sheet. */
function dangerColor(): string {
  if (danger === null) {
    const v = getComputedStyle(document.documentElement).getPropertyValue('--color-danger').trim()
    danger = v || '#c9604a'
  }
  return danger
}

function colorOf(kind: DamageKind, opts: DamageSettings): string {
  return kind === 'bleed' ? dangerColor() : opts.colors[kind]
}

type Pt = [number, number]
const BONE_CRACK: Pt[] = [
  [0.16, -0.62],
  [0.02, -0.36],
  [0.11, -0.14],
  [-0.05, 0.06],
  [0.06, 0.28],
  [-0.09, 0.62],
]
const FRACTURE_CRACK: Pt[] = [
  [0.14, -0.62],
  [-0.04, -0.2],
  [0.08, 0.08],
  [-0.1, 0.62],
]

function crackPath(ctx: CanvasRenderingContext2D, crack: Pt[], w: number, S: number) {
  ctx.beginPath()
  crack.forEach(([cx, cy], i) => (i ? ctx.lineTo(cx * w, cy * S) : ctx.moveTo(cx * w, cy * S)))
}

/** Clips to one side of the crack: from the crack to x = side. */
function clipHalf(ctx: CanvasRenderingContext2D, crack: Pt[], w: number, S: number, side: number) {
  ctx.beginPath()
  ctx.moveTo(side, -S)
  ctx.lineTo(crack[0][0] * w, -S)
  for (const [cx, cy] of crack) ctx.lineTo(cx * w, cy * S)
  ctx.lineTo(crack[crack.length - 1][0] * w, S)
  ctx.lineTo(side, S)
  ctx.closePath()
  ctx.clip()
}

/** A number in flight, with its text's width at the font size it was born with. */
export interface Flying extends Floating {
  width: number
  font: number
  /** Its lettering once drawn for the rest of its flight. */
  lettering?: Lettering
}

/**
 * A number's lettering (outline, fill and their shadow) drawn once, as it looks once its pop is
 * over, for every later frame to copy: blurring the shadow again at every frame was most of what
 * a busy fight cost. `x`, `y`: where the number's centre falls in the image, in CSS px.
 */
interface Lettering {
  key: string
  image: HTMLCanvasElement
  x: number
  y: number
}

const fontOf = (kind: DamageKind, s: number, opts: DamageSettings) => kindLooks[kind].font * s * opts.scale

/** Letters the number centred on (0, 0) of `ctx` as it stands. */
function inkText(ctx: CanvasRenderingContext2D, f: Flying, F: number, s: number, opts: DamageSettings, join: CanvasLineJoin) {
  ctx.font = `500 ${F}px ${FAMILY}`
  ctx.textAlign = 'center'
  ctx.textBaseline = 'middle'
  ctx.lineJoin = join
  ctx.shadowColor = 'rgba(0,0,0,0.6)'
  ctx.shadowBlur = 6 * s
  ctx.shadowOffsetY = 1.5 * s
  ctx.fillStyle = colorOf(f.kind, opts)
  if (opts.outline) {
    ctx.strokeStyle = 'rgba(15,29,24,0.72)'
    ctx.lineWidth = Math.max(1.5, (3.4 * F) / 69)
    ctx.strokeText(f.text, 0, 0)
  }
  ctx.fillText(f.text, 0, 0)
}

/** The number's lettering at `ratio` device pixels per CSS px, drawn again only when its look changed. */
function letteringOf(f: Flying, F: number, s: number, opts: DamageSettings, join: CanvasLineJoin, ratio: number): Lettering | null {
  const key = `${F} ${s} ${ratio} ${join} ${opts.outline} ${colorOf(f.kind, opts)}`
  if (f.lettering?.key === key) return f.lettering
  // As far as the number's box reaches around its centre: the outline, the shadow's blur and drop.
  const pad = 0.05 * F + 12 * s + 2
  const x = Math.ceil(((f.width * F) / f.font / 2 + pad) * ratio) / ratio
  const y = Math.ceil((0.8 * F + pad) * ratio) / ratio
  const image = document.createElement('canvas')
  image.width = Math.round(2 * x * ratio)
  image.height = Math.round(2 * y * ratio)
  const ctx = image.getContext('2d')
  if (!ctx) return null
  ctx.setTransform(ratio, 0, 0, ratio, x * ratio, y * ratio)
  inkText(ctx, f, F, s, opts, join)
  f.lettering = { key, image, x, y }
  return f.lettering
}

/**
 * Draws one number; returns where it drew, or null once it has faded out. Past its pop the number
 * is copied from its lettering, drawn once (`lettered` false draws it letter by letter at every
 * frame, as during the pop).
 */
export function drawNumber(ctx: CanvasRenderingContext2D, f: Flying, now: number, s: number, opts: DamageSettings, lettered = true): Box | null {
  const t = (now - f.born) / 1000
  const m = motionAt(t, f.life, f.kind, f.down)
  if (m.alpha <= 0) return null
  const F = fontOf(f.kind, s, opts)
  const ratio = window.devicePixelRatio || 1
  const split = (f.kind === 'bone' || f.kind === 'fracture') && t >= 0.1
  const join: CanvasLineJoin = split ? 'miter' : 'round'
  const lettering = lettered && m.pop === 1 ? letteringOf(f, F, s, opts, join, ratio) : null
  ctx.save()
  ctx.globalAlpha = m.alpha
  const [cx, cy] = [f.x + m.dx * s, f.y + m.dy * s]
  // A whole number copied onto whole device pixels keeps its edges as sharp as when lettered.
  if (lettering && !split) ctx.translate(Math.round(cx * ratio) / ratio, Math.round(cy * ratio) / ratio)
  else ctx.translate(cx, cy)
  ctx.scale(m.pop, m.pop)
  const text = lettering ? () => ctx.drawImage(lettering.image, -lettering.x, -lettering.y, 2 * lettering.x, 2 * lettering.y) : () => inkText(ctx, f, F, s, opts, join)
  if (!split) {
    text()
  } else {
    const w = (f.width * F) / f.font
    const S = 0.8 * F
    const crack = f.kind === 'bone' ? BONE_CRACK : FRACTURE_CRACK
    const half = (side: number, place: () => void) => {
      ctx.save()
      place()
      clipHalf(ctx, crack, w, S, side)
      text()
      ctx.restore()
    }
    if (f.kind === 'bone') {
      const g = crackGap(F)
      half(-w, () => ctx.translate(-g / 2, -0.6 * s))
      half(w, () => ctx.translate(g / 2, 0.6 * s))
      // The crack darkens only the halves already drawn.
      ctx.globalCompositeOperation = 'source-atop'
      ctx.shadowColor = 'transparent'
      ctx.strokeStyle = 'rgba(20,16,14,0.5)'
      ctx.lineWidth = g + (2.6 * F) / 69
      crackPath(ctx, crack, w, S)
      ctx.stroke()
    } else {
      const e = t - 0.32
      if (e < 0) {
        half(-w, () => ctx.translate(-s, -s))
        half(w, () => ctx.translate(s, s))
      } else {
        half(-w, () => {
          ctx.translate(-45 * e * s, 420 * e * e * s)
          ctx.rotate((-40 * e * Math.PI) / 180)
        })
        half(w, () => {
          ctx.translate(45 * e * s, 420 * e * e * s)
          ctx.rotate((55 * e * Math.PI) / 180)
        })
      }
      ctx.shadowColor = 'transparent'
      ctx.globalAlpha = m.alpha * (e < 0 ? 1 : Math.max(0, 1 - e / 0.2))
      ctx.strokeStyle = 'rgba(24,20,18,0.9)'
      ctx.lineWidth = Math.max(1.5, (2.8 * F) / 69)
      crackPath(ctx, crack, w, S)
      ctx.stroke()
    }
  }
  ctx.restore()
  return numberBox(f, t, (f.width * F) / f.font, F, s)
}

export function DamageCanvas({ opts, preview = false, class: className, ref }: DamageCanvasProps) {
  const boxRef = useRef<HTMLDivElement>(null)
  const canvasRef = useRef<HTMLCanvasElement>(null)
  const optsRef = useRef(opts)
  optsRef.current = opts

  const engine = useMemo(() => {
    let live: Flying[] = []
    let frame = 0
    let alive = true
    let fontReady = typeof document === 'undefined' || !document.fonts
    // The overlay's size in CSS px, kept by a resize observer so that no frame reads layout.
    let size: { width: number; height: number } | null = null
    // The part of the overlay the canvas covers, and what the last frame drew on it.
    let area: Box | null = null
    let drawn: Box[] = []

    const sizeNow = () => {
      if (size) return size
      const box = boxRef.current
      return { width: box?.clientWidth ?? 0, height: box?.clientHeight ?? 0 }
    }

    // Moves and sizes the canvas to `next`; its pixels are cleared with it.
    const place = (canvas: HTMLCanvasElement, next: Box) => {
      area = next
      drawn = []
      const ratio = window.devicePixelRatio || 1
      const [x0, y0, x1, y1] = next
      Object.assign(canvas.style, { left: `${x0}px`, top: `${y0}px`, width: `${x1 - x0}px`, height: `${y1 - y0}px` })
      canvas.width = Math.round((x1 - x0) * ratio)
      canvas.height = Math.round((y1 - y0) * ratio)
    }

    const tick = () => {
      frame = 0
      const canvas = canvasRef.current
      const ctx = canvas?.getContext('2d')
      if (!alive || !canvas || !ctx) return
      const ratio = window.devicePixelRatio || 1
      const [ox, oy] = area ?? [0, 0]
      ctx.setTransform(ratio, 0, 0, ratio, -ox * ratio, -oy * ratio)
      for (const [x0, y0, x1, y1] of drawn) ctx.clearRect(x0, y0, x1 - x0, y1 - y0)
      const now = performance.now()
      const s = hudScale()
      const next: Box[] = []
      live = live.filter((f) => {
        const box = drawNumber(ctx, f, now, s, optsRef.current)
        if (box) next.push(box)
        return box !== null
      })
      drawn = next
      if (live.length) request()
      else collapse(canvas)
    }
    // With no number left the canvas covers nothing: without a compositor the window's shape
    // follows the boxes the page draws in, and an empty canvas would stand there as a dark box.
    const collapse = (canvas: HTMLCanvasElement) => {
      area = null
      drawn = []
      Object.assign(canvas.style, { width: '0px', height: '0px' })
      canvas.width = 0
      canvas.height = 0
    }
    const request = () => {
      if (!frame && alive && fontReady) frame = requestAnimationFrame(tick)
    }
    return {
      spawn(amount: number, kind: DamageKind, down = kind === 'incoming') {
        const canvas = canvasRef.current
        const ctx = canvas?.getContext('2d')
        if (!canvas || !ctx) return
        const { width, height } = sizeNow()
        const s = hudScale()
        const o = optsRef.current
        const f = spawnNumber(live, { amount, kind, down }, o, { width, height, s, preview }, performance.now(), Math.random)
        const font = fontOf(kind, s, o)
        ctx.font = `500 ${font}px ${FAMILY}`
        const flying: Flying = { ...f, width: ctx.measureText(f.text).width, font }
        // The editor's preview keeps the whole canvas: its settings change under the numbers.
        const whole: Box = [0, 0, width, height]
        const reach = preview ? whole : lifeBox(flying, flying.width, font, s)
        const wanted = pixelBox(live.length && area ? union(area, reach) : reach, whole)
        if (wanted && (!area || !live.length || !contains(area, wanted))) place(canvas, wanted)
        live = withNumber(live, flying)
        request()
      },
      resized(next: { width: number; height: number }) {
        size = next
      },
      fontArrived() {
        fontReady = true
        request()
      },
      // Started again after a stop when the same canvas mounts again (React's strict mode does).
      start() {
        alive = true
      },
      stop() {
        alive = false
        if (frame) cancelAnimationFrame(frame)
        frame = 0
      },
      count: () => live.length,
    }
  }, [preview])

  useEffect(() => {
    engine.start()
    if (typeof document !== 'undefined' && document.fonts) document.fonts.load(DAMAGE_FONT).then(engine.fontArrived, engine.fontArrived)
    return engine.stop
  }, [engine])

  useEffect(() => {
    const box = boxRef.current
    if (!box || typeof ResizeObserver === 'undefined') return
    const watch = new ResizeObserver(([entry]) => engine.resized({ width: entry.contentRect.width, height: entry.contentRect.height }))
    watch.observe(box)
    return () => watch.disconnect()
  }, [engine])

  useImperativeHandle(ref, () => ({ spawn: engine.spawn }), [engine])

  return (
    <div ref={boxRef} aria-hidden data-slot="damage-numbers" className={className ?? 'pointer-events-none absolute inset-0 h-full w-full'}>
      <canvas ref={canvasRef} data-slot="damage-canvas" className="absolute" style={{ width: 0, height: 0 }} />
    </div>
  )
}
