// Compositing on request. The launcher paints without compositing, so that an idle page repaints
// only what changed (on software rendering, composing the whole window for each step of a small
// pulse costs a tenth of a core). What needs layers asks for compositing while it stands: a toast
// blurs what lies behind it, a 3D view draws through the GPU. Requests are counted; when the last
// one goes, compositing goes off FLATTEN_DELAY_MS later, so that toasts in a row and the exit
// animation of the last one keep their blur without switching back and forth.
import { useEffect } from 'react'
import { currentWindow } from './shell'

export const FLATTEN_DELAY_MS = 1500

let wanted = 0
let composited = false
let flatten: ReturnType<typeof setTimeout> | undefined

/** Asks for compositing until the returned release is called (any number of times). */
export function wantLayers(): () => void {
  wanted += 1
  clearTimeout(flatten)
  flatten = undefined
  if (!composited) {
    composited = true
    currentWindow().compositeOn().catch(() => {})
  }
  let released = false
  return () => {
    if (released) return
    released = true
    wanted -= 1
    if (wanted > 0) return
    flatten = setTimeout(() => {
      flatten = undefined
      composited = false
      currentWindow().compositeOff().catch(() => {})
    }, FLATTEN_DELAY_MS)
  }
}

/** Compositing while `active` (and the component is mounted). */
export function useLayers(active: boolean): void {
  useEffect(() => (active ? wantLayers() : undefined), [active])
}
