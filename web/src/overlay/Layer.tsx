import type { ReactNode } from 'react'
import { layerProps, type OverlayLayer } from './stacking'

/** A whole-window box in one of the overlay's layers; only what it holds takes clicks. */
export function Layer({ name, children }: { name: OverlayLayer; children: ReactNode }) {
  return (
    <div {...layerProps(name)} className="pointer-events-none absolute inset-0">
      {children}
    </div>
  )
}
