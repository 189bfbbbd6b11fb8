// The boxes the overlay draws in, for a screen without a compositor. Only a compositor blends the
// overlay's transparent pixels with the game; without one they come out black, so the host cuts
// the window down to the boxes reported here and the game shows through everywhere else. The
// boxes are measured from the page's own elements: every element that paints something (a
// background, a border, a shadow, text, a picture, a canvas or an SVG), clipped by the elements
// that clip it. They are sent only while the screen is not composited, only when they changed,
// and at most once per frame; while something moves or fades by itself (a transition, an
// animation that ends) they are measured again every frame until it stops. Each measure walks
// again only the parts of the page that may have changed since the last (BoxMeasure).
import { currentWindow, type CurrentWindow } from '../ipc/shell'
import { pageAnimations } from '../lib/pageAnimations'

/** [x, y, width, height] in CSS pixels of the window, whole pixels. */
export type PageBox = [number, number, number, number]

/** The host refuses more than this; a page that draws more sends their bounding box instead. */
export const MAX_BOXES = 1024

// While the player works in the overlay (the menu, the big map, placing blocks) a click anywhere
// belongs to it, a click on its empty background included: the element marked so takes the whole
// window, and the game shows again once the mode ends.
const WHOLE_WINDOW = '[data-whole-window]'

interface Rect {
  left: number
  top: number
  right: number
  bottom: number
}

/** The alpha of a computed colour: "transparent", rgba(...), or a colour function with "/ a". */
export function colourAlpha(colour: string): number {
  if (colour === 'transparent' || colour === '') return 0
  const slash = /\/\s*([\d.]+)(%?)\s*\)$/.exec(colour)
  if (slash) return Number(slash[1]) / (slash[2] ? 100 : 1)
  const rgba = /^rgba\((?:[^,]+,){3}\s*([\d.]+)\s*\)$/.exec(colour)
  if (rgba) return Number(rgba[1])
  return 1
}

const seen = (colour: string) => colourAlpha(colour) > 0

function textNodes(el: Element): Text[] {
  const found: Text[] = []
  for (const node of el.childNodes) {
    if (node.nodeType === Node.TEXT_NODE && (node.textContent ?? '').trim() !== '') found.push(node as Text)
  }
  return found
}

// Room kept above and below a text's line for its tone marks, in ems of its font: a stacked mark
// over a capital ("Ẫ") stands about a quarter em over the font's ascent, a dot below one ("Ậ")
// reaches into and at tight line heights past its descent.
export const MARK_ROOM_ABOVE = 0.3
export const MARK_ROOM_BELOW = 0.2

const borderSides = ['Top', 'Right', 'Bottom', 'Left'] as const

// Whether the element paints a box of its own (not only text).
function paintsBox(el: Element, css: CSSStyleDeclaration): boolean {
  if (el instanceof HTMLCanvasElement || el instanceof HTMLImageElement || el instanceof HTMLVideoElement) return true
  if (el instanceof SVGSVGElement) return true
  if (css.backgroundImage !== 'none' && css.backgroundImage !== '') return true
  if (seen(css.backgroundColor)) return true
  if (css.boxShadow !== 'none' && css.boxShadow !== '') return true
  for (const side of borderSides) {
    if (parseFloat(css[`border${side}Width`]) > 0 && css[`border${side}Style`] !== 'none' && seen(css[`border${side}Color`])) return true
  }
  return css.outlineStyle !== 'none' && parseFloat(css.outlineWidth) > 0 && seen(css.outlineColor)
}

const clips = (css: CSSStyleDeclaration) => css.overflowX !== 'visible' || css.overflowY !== 'visible'

function intersect(a: Rect, b: Rect): Rect | null {
  const r = { left: Math.max(a.left, b.left), top: Math.max(a.top, b.top), right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom) }
  return r.right > r.left && r.bottom > r.top ? r : null
}

const contains = (a: Rect, b: Rect) => a.left <= b.left && a.top <= b.top && a.right >= b.right && a.bottom >= b.bottom

const sameRect = (a: Rect, b: Rect) => a.left === b.left && a.top === b.top && a.right === b.right && a.bottom === b.bottom

// A part of the page laid out apart from what surrounds it: an element taken out of the flow
// (the blocks, the notices, the kill feed). Its boxes stay as they were measured while nothing
// inside it changed, nothing above it changed its styles, and it keeps its place and its clip.
interface Kept {
  rect: Rect
  clip: Rect
  boxes: Rect[]
}

const apart = (css: CSSStyleDeclaration) => css.position === 'absolute' || css.position === 'fixed'

/**
 * Measures a page's boxes again and again, walking afresh only the parts that may have changed
 * since the last time. `note` takes the page's changes as a MutationObserver reports them; a part
 * that holds one, or below an element whose attributes or children changed, or that is animated,
 * moved or clipped differently, is walked again. `forget` makes the next measure walk everything
 * (a resize, a font or picture that arrived, compositing that came back). Styles that reach from
 * one part into another (`:has()`, sibling selectors across parts) are not followed; the overlay's
 * blocks have none.
 */
export class BoxMeasure {
  private kept = new WeakMap<Element, Kept>()
  // Every node a change happened in, with its ancestors.
  private touched = new Set<Node>()
  // Nodes whose attributes or children changed: everything below them may be styled anew.
  private restyled = new Set<Node>()
  private fresh = true
  private animated = new Set<Element>()

  note(records: readonly MutationRecord[]): void {
    if (this.fresh) return
    for (const r of records) {
      if (r.type !== 'characterData') this.restyled.add(r.target)
      this.touch(r.target)
    }
  }

  /** An element whose transition or animation ended: it is walked again at the next measure. */
  ended(el: Element): void {
    if (this.fresh) return
    this.restyled.add(el)
    this.touch(el)
  }

  forget(): void {
    this.fresh = true
    this.touched.clear()
    this.restyled.clear()
  }

  private touch(node: Node | null): void {
    for (let n = node; n && !this.touched.has(n); n = n.parentNode) this.touched.add(n)
  }

  /**
   * The boxes that the elements below `root` paint in, within a window of `width` x `height`.
   * `animations` are the page's animations (what they move changes without a word to the observer).
   */
  boxes(root: Element, width: number, height: number, animations: readonly Animation[] = []): PageBox[] {
    if (root.matches(WHOLE_WINDOW) || root.querySelector(WHOLE_WINDOW)) {
      this.forget()
      return [[0, 0, Math.ceil(width), Math.ceil(height)]]
    }
    // An element animated now, or at the last measure (an animation that ended since has left it
    // as it is without its styles), is walked again.
    const animated = new Set<Element>()
    for (const a of animations) {
      const target = (a.effect as KeyframeEffect | null)?.target
      if (target && a.playState !== 'finished' && a.playState !== 'idle') animated.add(target)
    }
    for (const target of [...animated, ...this.animated]) {
      this.touch(target)
      this.restyled.add(target)
    }
    this.animated = animated
    const found: Rect[] = []
    const fresh = this.fresh
    const walk = (el: Element, clip: Rect, restyledAbove: boolean) => {
      const restyled = restyledAbove || this.restyled.has(el)
      const rect = edges(el.getBoundingClientRect())
      if (!fresh && !restyled && !this.touched.has(el)) {
        const kept = this.kept.get(el)
        if (kept && sameRect(kept.clip, clip) && sameRect(rect, kept.rect)) {
          for (const b of kept.boxes) found.push(b)
          return
        }
      }
      const start = found.length
      const css = getComputedStyle(el)
      walkOne(el, css, rect, clip, found, (child, inner) => walk(child, inner, restyled))
      if (apart(css)) this.kept.set(el, { rect, clip, boxes: found.slice(start) })
      else this.kept.delete(el)
    }
    walk(root, { left: 0, top: 0, right: width, bottom: height }, false)
    this.fresh = false
    this.touched.clear()
    this.restyled.clear()
    return finish(found)
  }
}

const edges = (b: DOMRect): Rect => ({ left: b.left, top: b.top, right: b.right, bottom: b.bottom })

// The boxes one element paints in, into `found`; `into` walks each child that may paint.
function walkOne(el: Element, css: CSSStyleDeclaration, rect: Rect, clip: Rect, found: Rect[], into: (child: Element, clip: Rect) => void): void {
  if (css.display === 'none' || Number(css.opacity) === 0) return
  const own = intersect(rect, clip)
  const shown = own !== null && css.visibility !== 'hidden'
  const painted = shown && paintsBox(el, css)
  const inner = clips(css) ? own : clip
  if (painted) found.push(own)
  // Text: only where its lines are, not the whole box it is centred in; with room for the marks
  // that stand above and below the letters ("Ắ", "Ậ"), which reach past the line the engine
  // reports and, under a tight line height, past the element's own box (unless it clips them).
  if (shown && inner && !(painted && clips(css))) {
    const size = parseFloat(css.fontSize) || 0
    for (const text of textNodes(el)) {
      const range = document.createRange()
      range.selectNodeContents(text)
      const line = edges(range.getBoundingClientRect())
      const marks = { ...line, top: line.top - MARK_ROOM_ABOVE * size, bottom: line.bottom + MARK_ROOM_BELOW * size }
      const kept = intersect(marks, inner)
      if (kept) found.push(kept)
    }
  }
  // What an SVG, a canvas or a picture holds is drawn within its own box.
  if (el instanceof SVGSVGElement || el instanceof HTMLCanvasElement) return
  if (!inner) return
  // Children of a box that clips them add nothing to it.
  if (painted && clips(css)) return
  for (const child of el.children) into(child, inner)
}

/** The boxes that the elements below `root` paint in, within a window of `width` x `height`, measured afresh. */
export function paintedBoxes(root: Element, width: number, height: number): PageBox[] {
  return new BoxMeasure().boxes(root, width, height)
}

// Whole pixels, without the boxes that others hold, in reading order.
function finish(found: Rect[]): PageBox[] {
  const whole = found.map((r) => ({
    left: Math.floor(r.left),
    top: Math.floor(r.top),
    right: Math.ceil(r.right),
    bottom: Math.ceil(r.bottom),
  }))
  // Largest first, so each box is dropped when one already kept holds it.
  whole.sort((a, b) => (b.right - b.left) * (b.bottom - b.top) - (a.right - a.left) * (a.bottom - a.top))
  const kept: Rect[] = []
  for (const r of whole) if (!kept.some((k) => contains(k, r))) kept.push(r)
  if (kept.length > MAX_BOXES) {
    const all = kept.reduce((u, r) => ({
      left: Math.min(u.left, r.left),
      top: Math.min(u.top, r.top),
      right: Math.max(u.right, r.right),
      bottom: Math.max(u.bottom, r.bottom),
    }))
    kept.splice(0, kept.length, all)
  }
  kept.sort((a, b) => a.top - b.top || a.left - b.left)
  return kept.map((r) => [r.left, r.top, r.right - r.left, r.bottom - r.top])
}

// A transition or an animation that ends: boxes move or fade while it runs.
const moves = (a: Animation) => a.playState === 'running' && a.effect?.getComputedTiming().endTime !== Infinity

/**
 * Reports the page's boxes to the host while the screen is not composited. Returns the function
 * that stops it.
 */
export function reportPageBoxes(root: Element = document.body, win: CurrentWindow = currentWindow()): () => void {
  let active = false
  let stopped = false
  let last = ''
  let frame = 0
  const measurer = new BoxMeasure()

  const measure = () => {
    frame = 0
    if (!active) return
    measurer.note(observer.takeRecords())
    const animations = pageAnimations()
    const boxes = measurer.boxes(root, window.innerWidth, window.innerHeight, animations)
    const text = JSON.stringify(boxes)
    if (text !== last) {
      last = text
      win.pageBoxes(boxes).catch(() => {})
    }
    if (animations.some(moves)) schedule()
  }
  const schedule = () => {
    if (active && frame === 0) frame = requestAnimationFrame(measure)
  }
  const follow = (composited: boolean) => {
    if (stopped) return
    active = !composited
    // The host forgets the boxes whenever compositing changes: the next report goes out whole,
    // measured afresh (changes while composited were not followed).
    last = ''
    measurer.forget()
    if (active) schedule()
  }
  const afresh = () => {
    measurer.forget()
    schedule()
  }

  const observer = new MutationObserver((records) => {
    if (!active) return
    measurer.note(records)
    schedule()
  })
  observer.observe(root, { subtree: true, childList: true, attributes: true, characterData: true })
  const starts = ['transitionrun', 'animationstart'] as const
  for (const name of starts) window.addEventListener(name, schedule, true)
  // The engine leaves a running transition out of a read of the page's animations now and then:
  // a fade that ends just then would stand in the shape as a black box. Its end measures again.
  const ends = ['transitionend', 'transitioncancel', 'animationend', 'animationcancel'] as const
  const ended = (e: Event) => {
    if (!active) return
    if (e.target instanceof Element) measurer.ended(e.target)
    schedule()
  }
  for (const name of ends) window.addEventListener(name, ended, true)
  // What moves things without a change to the page: another window size, a scrolled box, a
  // picture or a font that arrived.
  const anew = ['resize', 'scroll', 'load'] as const
  for (const name of anew) window.addEventListener(name, afresh, true)
  document.fonts?.addEventListener('loadingdone', afresh)
  let unlisten: (() => void) | undefined
  win
    .onComposited(follow)
    .then((u) => {
      if (stopped) u()
      else unlisten = u
    })
    .catch(() => {})
  win
    .screenComposited()
    .then(follow)
    .catch(() => {})

  return () => {
    stopped = true
    active = false
    observer.disconnect()
    for (const name of starts) window.removeEventListener(name, schedule, true)
    for (const name of ends) window.removeEventListener(name, ended, true)
    for (const name of anew) window.removeEventListener(name, afresh, true)
    document.fonts?.removeEventListener('loadingdone', afresh)
    if (frame) cancelAnimationFrame(frame)
    unlisten?.()
  }
}
