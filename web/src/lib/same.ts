// Equality by content, the one way the pages ask "did what is shown change?": a value rebuilt
// with the same numbers and texts (a list made afresh each render, a message that moved nothing
// a component reads) counts as the same, so nothing re-renders or redraws for it.

import { useRef } from 'react'

/** The same values: equal primitives, or lists and records whose entries are, all the way down. */
export function sameContent(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false
  if (Array.isArray(a) !== Array.isArray(b)) return false
  const ka = Object.keys(a)
  if (ka.length !== Object.keys(b).length) return false
  const ra = a as Record<string, unknown>
  const rb = b as Record<string, unknown>
  return ka.every((k) => Object.hasOwn(rb, k) && sameContent(ra[k], rb[k]))
}

/** `value`, or the earlier one while its content is the same, so it can stand in a hook's dependencies. */
export function useSameContent<T>(value: T): T {
  const kept = useRef(value)
  if (!sameContent(kept.current, value)) kept.current = value
  return kept.current
}
