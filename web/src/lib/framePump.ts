// Drives the page's long CSS animations by hand so a hidden or unfocused
// window can freeze them all at once. Endless CSS animations (spinners, pulsing
// dots, HUD ornaments) and transitions of 400 ms or more are paused and moved
// forward by the pump; while frozen they stand still, and long transitions jump
// to their end instead of hanging half-way. Short, finite animations stay with
// the browser.
//
// The pump only wakes when there is something to move. A long transition is
// moved every 50 ms on the beat; an endless animation in about PUMP_STEPS_PER_CYCLE steps
// per cycle (a 2 s pulse about 12 times a second, not 60: every step restyles
// and repaints, which on a software renderer costs a core at 60 Hz). Endless
// animations step on a shared beat: each step is one of a few lengths that
// divide each other, and every animation moves when the clock crosses a
// multiple of its step, so the honeycomb HUD's forty ornaments repaint
// together ten times a second instead of each at moments of its own.
// With nothing to move, or while frozen once the transitions have finished,
// no timer runs at all; a new animation or transition, a `data-still` taken
// away, or thawing wakes it.
//
// A slow opacity pulse that stands on an idle page (the live dot) is not a CSS
// animation at all: the pump writes its opacity in a few steps per cycle
// (addPulse). WebKit serves each move of an animation from the display's
// refresh and keeps that running for about a third of a second after; at a few
// steps a second it would never stop. A plain style change repaints once.

import { pageAnimations } from './pageAnimations'

export const PUMP_TICK_MS = 16
export const LONG_TRANSITION_MS = 400
export const PUMP_STEPS_PER_CYCLE = 24
export const PUMP_SLOWEST_STEP_MS = 100
/**
 * The step of a long transition: a meter's level sliding over most of a second looks as smooth in
 * twenty steps a second, and a HUD whose levels change with every message of the game kept one
 * sliding nearly always, which at every frame composed the overlay sixty times a second.
 */
export const TRANSITION_STEP_MS = 50

let frozen = false
let last = 0
let started = false
let timer: ReturnType<typeof setTimeout> | undefined
let wakeAt = Infinity

export function setPumpFrozen(value: boolean): void {
  if (frozen === value) return
  frozen = value
  // Freezing finishes the long transitions at the next tick; thawing goes on from now.
  if (started) wake(PUMP_TICK_MS)
}

export function isPumpFrozen(): boolean {
  return frozen
}

/** Whether a tick is scheduled; the pump sleeps while nothing can move. */
export function isPumpAwake(): boolean {
  return timer !== undefined
}

function isEndlessAnimation(a: Animation): boolean {
  return typeof CSSAnimation !== 'undefined' && a instanceof CSSAnimation && a.effect?.getTiming().iterations === Infinity
}

function isLongTransition(a: Animation): boolean {
  if (typeof CSSTransition === 'undefined' || !(a instanceof CSSTransition)) return false
  const duration = a.effect?.getTiming().duration
  return typeof duration === 'number' && duration >= LONG_TRANSITION_MS
}

function isStill(a: Animation): boolean {
  const target = (a.effect as KeyframeEffect | null)?.target
  return !!target?.closest('[data-still]')
}

// The steps an endless animation may take, each dividing the next (PUMP_SLOWEST_STEP_MS last).
const BEATS_MS = [PUMP_TICK_MS, 25, 50, PUMP_SLOWEST_STEP_MS]

/**
 * How often an endless animation of one cycle of `cycleMs` is moved: the longest beat that still
 * gives it about PUMP_STEPS_PER_CYCLE steps (a fifth fewer at worst), at least every
 * PUMP_SLOWEST_STEP_MS.
 */
export function endlessStepMs(cycleMs: number): number {
  if (!Number.isFinite(cycleMs) || cycleMs <= 0) return PUMP_TICK_MS
  const wanted = (cycleMs / PUMP_STEPS_PER_CYCLE) * 1.25
  let step = PUMP_TICK_MS
  for (const beat of BEATS_MS) if (beat <= wanted) step = beat
  return step
}

// Where `now` lies on the beat of `step`; a timer that fires a little early still counts as on it.
const beatOf = (now: number, step: number) => Math.floor((now + 2) / step)

/**
 * Milliseconds from `now` to the next beat of `step` (one of the pump's steps), for other moving
 * parts of the page (the 3D view, the map) to change the screen together with the pump's.
 */
export function beatIn(step: number, now: number = performance.now()): number {
  return (beatOf(now, step) + 1) * step - 2 - now
}

/** A pulse of opacity: 1 down to `low` and back over `cycleMs`, eased in and out, in `steps` steps. */
export interface Pulse {
  cycleMs: number
  low: number
  steps: number
}

interface Pulsing {
  pulse: Pulse
  at: number // where in its cycle, in ms
  owed: number // time not yet moved by, while its next step is not due
}

const pulses = new Map<HTMLElement, Pulsing>()

/** Pulses `el` until the returned removal; it stands at full opacity while the page asks for less motion. */
export function addPulse(el: HTMLElement, pulse: Pulse): () => void {
  pulses.set(el, { pulse, at: 0, owed: 0 })
  el.style.opacity = '1'
  if (started) wake(0)
  return () => {
    pulses.delete(el)
    el.style.removeProperty('opacity')
  }
}

// CSS's ease-in-out, cubic-bezier(0.42, 0, 0.58, 1): solved for x by bisection.
function easeInOut(x: number): number {
  const bezier = (t: number, a: number, b: number) => 3 * a * t * (1 - t) ** 2 + 3 * b * t * t * (1 - t) + t ** 3
  let lo = 0
  let hi = 1
  for (let i = 0; i < 24; i++) {
    const mid = (lo + hi) / 2
    if (bezier(mid, 0.42, 0.58) < x) lo = mid
    else hi = mid
  }
  return bezier((lo + hi) / 2, 0, 1)
}

/** The opacity of a pulse at `progress` (0..1) through its cycle: eased down to `low` by half way, then back. */
export function pulseOpacity(progress: number, low: number): number {
  const p = progress - Math.floor(progress)
  return p < 0.5 ? 1 + (low - 1) * easeInOut(p * 2) : low + (1 - low) * easeInOut(p * 2 - 1)
}

// The page's wish for less motion, one query for the pump's life: pulses stand while it holds.
let lessMotion: MediaQueryList | null | undefined

function motionQuery(): MediaQueryList | null {
  if (lessMotion === undefined) lessMotion = typeof matchMedia === 'function' ? matchMedia('(prefers-reduced-motion: reduce)') : null
  return lessMotion
}

/**
 * One step of the pump: moves every long animation of `doc` by the time since
 * the last step. Returns when the next step is due in ms, or null when nothing
 * is left to move.
 */
export function pumpTick(doc: Document = document, now: number = performance.now()): number | null {
  const dt = frozen ? 0 : now - last
  last = now
  let next: number | null = null
  const due = (ms: number) => {
    next = next === null ? ms : Math.min(next, ms)
  }
  for (const a of pageAnimations(doc)) {
    const transition = isLongTransition(a)
    if (!transition && !isEndlessAnimation(a)) continue
    if (a.playState === 'running') a.pause()
    const current = Number(a.currentTime ?? 0)
    if (transition) {
      // Moved on its beat by all the time owed to it, as an endless animation is.
      const beat = beatOf(now, TRANSITION_STEP_MS)
      const owed = (owedTime.get(a) ?? 0) + dt
      const t = current + owed
      const end = Number(a.effect?.getComputedTiming().endTime ?? 0)
      if (frozen || t >= end) {
        a.finish()
      } else {
        if (beat !== lastBeat.get(a)) {
          a.currentTime = t
          lastBeat.set(a, beat)
          owedTime.set(a, 0)
        } else {
          owedTime.set(a, owed)
        }
        due(beatIn(TRANSITION_STEP_MS, now))
      }
    } else if (!frozen && !isStill(a)) {
      // Each animation moves when the clock crosses its beat, by all the time owed to it since
      // its last move.
      const step = endlessStep(a)
      const beat = beatOf(now, step)
      const owed = (owedTime.get(a) ?? 0) + dt
      if (beat !== lastBeat.get(a)) {
        if (lastBeat.has(a)) a.currentTime = current + owed
        lastBeat.set(a, beat)
        owedTime.set(a, 0)
      } else {
        owedTime.set(a, owed)
      }
      due(beatIn(step, now))
    }
  }
  const still = frozen || motionQuery()?.matches === true
  for (const [el, p] of pulses) {
    if (!el.isConnected) continue
    if (still || el.closest('[data-still]')) {
      if (!frozen) el.style.opacity = '1'
      continue
    }
    const step = Math.max(PUMP_TICK_MS, Math.round(p.pulse.cycleMs / p.pulse.steps))
    p.owed += dt
    if (p.owed >= step - 1) {
      p.at = (p.at + p.owed) % p.pulse.cycleMs
      p.owed = 0
      el.style.opacity = pulseOpacity(p.at / p.pulse.cycleMs, p.pulse.low).toFixed(3)
      due(step)
    } else {
      due(step - p.owed)
    }
  }
  return next
}

// The time an endless animation has yet to be moved by, while its next step is not due, and the
// beat it last moved on.
const owedTime = new WeakMap<Animation, number>()
const lastBeat = new WeakMap<Animation, number>()

function endlessStep(a: Animation): number {
  const duration = a.effect?.getTiming().duration
  return endlessStepMs(typeof duration === 'number' ? duration : Number(duration))
}

function run(): void {
  timer = undefined
  wakeAt = Infinity
  const next = pumpTick()
  if (next !== null) wake(next)
}

// Schedules the next tick in `ms` unless one is due sooner.
function wake(ms: number): void {
  const at = performance.now() + ms
  if (timer !== undefined && wakeAt <= at) return
  if (timer === undefined) last = Math.max(last, performance.now() - ms)
  clearTimeout(timer)
  wakeAt = at
  timer = setTimeout(run, ms)
}

const onAnimationBegins = () => wake(0)
// An animation inside `data-still` stands without a timer; the attribute going away wakes it.
let stillWatch: MutationObserver | undefined

/** Starts the pump for the life of the page; later calls do nothing. */
export function startFramePump(): void {
  if (started) return
  started = true
  last = performance.now()
  document.addEventListener('animationstart', onAnimationBegins, true)
  document.addEventListener('transitionrun', onAnimationBegins, true)
  if (typeof MutationObserver !== 'undefined') {
    stillWatch = new MutationObserver(onAnimationBegins)
    stillWatch.observe(document.documentElement, { subtree: true, attributeFilter: ['data-still'] })
  }
  // Pulses move again when the page no longer asks for less motion.
  motionQuery()?.addEventListener('change', onAnimationBegins)
  wake(0)
}

/** Stops the pump; the page never does, tests that start pages do. */
export function stopFramePump(): void {
  clearTimeout(timer)
  timer = undefined
  wakeAt = Infinity
  started = false
  document.removeEventListener('animationstart', onAnimationBegins, true)
  document.removeEventListener('transitionrun', onAnimationBegins, true)
  stillWatch?.disconnect()
  stillWatch = undefined
  motionQuery()?.removeEventListener('change', onAnimationBegins)
}
