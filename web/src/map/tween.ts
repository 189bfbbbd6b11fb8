// Markers glide to each new position over 250 ms and turn the short way round.

export const TWEEN_MS = 250
/** The own marker's tip lies about this many pixels from its centre. */
export const MARKER_REACH = 11

export interface Target {
  x: number
  y: number
  angle: number
}

export interface Tween {
  from: Target
  to: Target
  start: number
  cur: Target
}

/** A remainder from 0 up to 360, also for negative operands. */
const mod360 = (v: number) => ((v % 360) + 360) % 360

export class Tracker {
  readonly markers = new Map<string, Tween>()

  /** Rebuilds the tracked set: unknown keys start at their target, absent keys go at once. */
  update(targets: Map<string, Target>, now: number): void {
    for (const key of [...this.markers.keys()]) if (!targets.has(key)) this.markers.delete(key)
    for (const [key, target] of targets) {
      const known = this.markers.get(key)
      if (!known) {
        this.markers.set(key, { from: { ...target }, to: { ...target }, start: now - TWEEN_MS, cur: { ...target } })
        continue
      }
      const same = known.to.x === target.x && known.to.y === target.y && mod360(known.to.angle - target.angle) === 0
      if (same) continue
      const cur = known.cur
      const angle = cur.angle + mod360(target.angle - cur.angle + 540) - 180
      this.markers.set(key, { from: { ...cur }, to: { x: target.x, y: target.y, angle }, start: now, cur: { ...cur } })
    }
  }

  /** Moves every marker to its place at `now`; true while any is still on its way. */
  advance(now: number): boolean {
    let running = false
    for (const t of this.markers.values()) {
      const p = Math.min(1, Math.max(0, (now - t.start) / TWEEN_MS))
      if (p < 1) running = true
      t.cur = {
        x: t.from.x + (t.to.x - t.from.x) * p,
        y: t.from.y + (t.to.y - t.from.y) * p,
        angle: t.from.angle + (t.to.angle - t.from.angle) * p,
      }
    }
    return running
  }

  /** Where every marker is now, to compare a later frame with. */
  snapshot(): Map<string, Target> {
    return new Map([...this.markers].map(([key, t]) => [key, { ...t.cur }]))
  }

  /**
   * How far, in screen pixels at `k` pixels per map unit, the markers have moved since
   * `before`: the largest shift of a marker, its turn counted at the tip of a marker `reach`
   * pixels long. A marker that came or went counts as infinitely far.
   */
  shift(before: ReadonlyMap<string, Target>, k: number, reach = MARKER_REACH): number {
    if (before.size !== this.markers.size) return Infinity
    let most = 0
    for (const [key, t] of this.markers) {
      const b = before.get(key)
      if (!b) return Infinity
      const moved = Math.hypot(t.cur.x - b.x, t.cur.y - b.y) * k
      const turned = (Math.abs(t.cur.angle - b.angle) * Math.PI * reach) / 180
      most = Math.max(most, moved, turned)
    }
    return most
  }

  /**
   * Milliseconds from `now` until a running glide has moved `step` more pixels (at `k` pixels per
   * map unit) or ends, whichever comes first; Infinity when nothing glides.
   */
  nextStepIn(now: number, k: number, step: number, reach = MARKER_REACH): number {
    let wait = Infinity
    for (const t of this.markers.values()) {
      const left = t.start + TWEEN_MS - now
      if (left <= 0) continue
      const span = Math.max(
        Math.hypot(t.to.x - t.from.x, t.to.y - t.from.y) * k,
        (Math.abs(t.to.angle - t.from.angle) * Math.PI * reach) / 180,
      )
      const perMs = span / TWEEN_MS
      wait = Math.min(wait, left, perMs > 0 ? step / perMs : left)
    }
    return wait
  }

  get(key: string): Target | undefined {
    return this.markers.get(key)?.cur
  }
}
