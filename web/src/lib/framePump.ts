// Drives the page's long CSS animations by hand so a hidden or unfocused
// window can freeze them all at once. Endless CSS animations (spinners, pulsing
// dots, HUD ornaments) and transitions of 400 ms or more are paused and moved
// forward by the pump; while frozen they stand still, and long transitions jump
// to their end instead of hanging half-way. Short, finite animations stay with
// the browser.
//
// The pump only wakes when there is something to move. A long transition is
// moved every 16 ms; an endless animation in PUMP_STEPS_PER_CYCLE steps per
// cycle (a 2 s pulse about 12 times a second, not 60: every step restyles and
// repaints the window, which on a software renderer costs a core at 60 Hz), or
// in the steps its element asks for with `--pump-steps`.
// With nothing to move, or while frozen once the transitions have finished,
// no timer runs at all; a new animation or transition, a `data-still` taken
// away, or thawing wakes it.

export const PUMP_TICK_MS = 16
export const LONG_TRANSITION_MS = 400
export const PUMP_STEPS_PER_CYCLE = 24
export const PUMP_SLOWEST_STEP_MS = 100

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

/**
 * How often an endless animation of one cycle of `cycleMs` is moved: in PUMP_STEPS_PER_CYCLE
 * steps, but at least every PUMP_SLOWEST_STEP_MS, unless the element asks for its own number of
 * steps per cycle (`--pump-steps`), as a small, slow pulse does: each step repaints the window.
 */
export function endlessStepMs(cycleMs: number, steps?: number): number {
  if (!Number.isFinite(cycleMs) || cycleMs <= 0) return PUMP_TICK_MS
  const step = Math.max(PUMP_TICK_MS, Math.round(cycleMs / (steps ?? PUMP_STEPS_PER_CYCLE)))
  return steps === undefined ? Math.min(PUMP_SLOWEST_STEP_MS, step) : step
}

/**
 * One step of the pump: moves every long animation of `doc` by the time since
 * the last step. Returns when the next step is due in ms, or null when nothing
 * is left to move.
 */
export function pumpTick(doc: Document = document, now: number = performance.now()): number | null {
  const dt = frozen ? 0 : now - last
  last = now
  if (typeof doc.getAnimations !== 'function') return null
  let next: number | null = null
  const due = (ms: number) => {
    next = next === null ? ms : Math.min(next, ms)
  }
  for (const a of doc.getAnimations()) {
    const transition = isLongTransition(a)
    if (!transition && !isEndlessAnimation(a)) continue
    if (a.playState === 'running') a.pause()
    const current = Number(a.currentTime ?? 0)
    if (transition) {
      const t = current + dt
      const end = Number(a.effect?.getComputedTiming().endTime ?? 0)
      if (frozen || t >= end) {
        a.finish()
      } else {
        a.currentTime = t
        due(PUMP_TICK_MS)
      }
    } else if (!frozen && !isStill(a)) {
      // Each animation moves at its own step, by all the time owed to it since its last move.
      const step = endlessStep(a)
      const owed = (owedTime.get(a) ?? 0) + dt
      if (owed >= step - 1) {
        a.currentTime = current + owed
        owedTime.set(a, 0)
        due(step)
      } else {
        owedTime.set(a, owed)
        due(step - owed)
      }
    }
  }
  return next
}

// The time an endless animation has yet to be moved by, while its next step is not due.
const owedTime = new WeakMap<Animation, number>()

// The steps an animation's element asks for, read once per animation.
const askedSteps = new WeakMap<Animation, number | undefined>()

function stepsAskedFor(a: Animation): number | undefined {
  if (askedSteps.has(a)) return askedSteps.get(a)
  const target = (a.effect as KeyframeEffect | null)?.target
  const asked = target ? Number.parseFloat(getComputedStyle(target).getPropertyValue('--pump-steps')) : Number.NaN
  const steps = Number.isFinite(asked) && asked >= 1 ? asked : undefined
  askedSteps.set(a, steps)
  return steps
}

function endlessStep(a: Animation): number {
  const duration = a.effect?.getTiming().duration
  return endlessStepMs(typeof duration === 'number' ? duration : Number(duration), stepsAskedFor(a))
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
}
