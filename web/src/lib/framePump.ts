// Drives the page's long CSS animations by hand so a hidden or unfocused
// window can freeze them all at once. Endless CSS animations (spinners, pulsing
// dots, HUD ornaments) and transitions of 400 ms or more are paused and moved
// forward on a 16 ms timer; while frozen they stand still, and long
// transitions jump to their end instead of hanging half-way. Short, finite
// animations stay with the browser.

export const PUMP_TICK_MS = 16
export const LONG_TRANSITION_MS = 400

let frozen = false
let last = 0
let timer: ReturnType<typeof setInterval> | undefined

export function setPumpFrozen(value: boolean): void {
  frozen = value
}

export function isPumpFrozen(): boolean {
  return frozen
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

/** One step of the pump: moves every long animation of `doc` by the time since the last step. */
export function pumpTick(doc: Document = document, now: number = performance.now()): void {
  const dt = frozen ? 0 : now - last
  last = now
  if (typeof doc.getAnimations !== 'function') return
  for (const a of doc.getAnimations()) {
    const transition = isLongTransition(a)
    if (!transition && !isEndlessAnimation(a)) continue
    if (a.playState === 'running') a.pause()
    const current = Number(a.currentTime ?? 0)
    if (transition) {
      const t = current + dt
      const end = Number(a.effect?.getComputedTiming().endTime ?? 0)
      if (frozen || t >= end) a.finish()
      else a.currentTime = t
    } else if (dt !== 0 && !isStill(a)) {
      a.currentTime = current + dt
    }
  }
}

/** Starts the pump for the life of the page; later calls do nothing. */
export function startFramePump(): void {
  if (timer !== undefined) return
  last = performance.now()
  timer = setInterval(() => pumpTick(), PUMP_TICK_MS)
}

/** Stops the pump; the page never does, tests that start pages do. */
export function stopFramePump(): void {
  clearInterval(timer)
  timer = undefined
}
