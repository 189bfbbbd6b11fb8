// The page's running animations, read so that reading them costs no memory over hours.
//
// Once a script has been handed a CSS animation or transition, this engine keeps that animation,
// its effect and its keyframes for as long as the animation has a timeline, which a declarative one
// keeps after it has finished or been cancelled, its element long gone. The overlay reads the list
// many times a second (the frame pump, the boxes reported without a compositor) while toasts,
// notices and cards come and go, so every transition it ever saw stayed: megabytes a minute over
// an evening of play. So every animation read here is followed until it is over and no longer
// listed, and then gives up its timeline, and the engine can let it go.
//
// Over means it applies nothing any more: cancelled, or finished without a fill. One that still
// runs, stands paused or fills is never touched, listed or not (the engine leaves a running
// transition out of a read now and then). A finished one is cancelled before it lets go: without
// a timeline it would count as running again, and the element's next transition of the property
// would start from it.

const followed = new WeakMap<Document, Set<Animation>>()

function over(a: Animation): boolean {
  if (a.playState === 'idle') return true
  return a.playState === 'finished' && (a.effect?.getComputedTiming().progress ?? null) === null
}

/** `doc.getAnimations()`, letting go of those read before that are over and no longer listed. */
export function pageAnimations(doc: Document = document): Animation[] {
  if (typeof doc.getAnimations !== 'function') return []
  const now = doc.getAnimations()
  let seen = followed.get(doc)
  if (!seen) followed.set(doc, (seen = new Set()))
  // Most of those followed still run: only one that is over is looked for in the list.
  let listed: Set<Animation> | undefined
  for (const a of seen) {
    if (!over(a) || (listed ??= new Set(now)).has(a)) continue
    letGo(a)
    seen.delete(a)
  }
  for (const a of now) seen.add(a)
  return now
}

function letGo(a: Animation): void {
  try {
    if (a.playState === 'finished') a.cancel()
    a.timeline = null
  } catch {
    // An engine without a settable timeline keeps the animation, as it did before.
  }
}
