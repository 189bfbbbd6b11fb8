// The overlay's layers, bottom to top, in the one place that orders them. Every box drawn over
// the game takes its z-index from here, so an opened card is never covered by a menu panel and
// a toast is never covered by anything.

export const OVERLAY_LAYERS = [
  /** The HUD, minimap and stats blocks, the kill feed and the damage numbers. */
  'blocks',
  'battle',
  /** Menu panels; the panel brought to the front stands above the others within this layer. */
  'panels',
  /** The big map stands over the panels it hides, under the menu bar that toggles it. */
  'bigMap',
  /** The menu bar. */
  'menuBar',
  /** The elevated and ban notices. */
  'notices',
  /** The restart and maintenance banner. */
  'banner',
  /** The blocks while the player places them, and the edit bar: nothing the player drags lies under a banner. */
  'placing',
  'card',
  'pill',
  'contextMenu',
  'toasts',
] as const

export type OverlayLayer = (typeof OVERLAY_LAYERS)[number]

/** Room within one layer for the boxes it orders itself (the panels' front-to-back order). */
export const LAYER_BAND = 100

/** The z-index of `layer`, plus `within` (below LAYER_BAND) for an order inside the layer. */
export function layerZ(layer: OverlayLayer, within = 0): number {
  return (OVERLAY_LAYERS.indexOf(layer) + 1) * LAYER_BAND + Math.max(0, Math.min(LAYER_BAND - 1, within))
}

/** The attributes that place a box in its layer. */
export function layerProps(layer: OverlayLayer, within = 0): { 'data-layer': OverlayLayer; style: { zIndex: number } } {
  return { 'data-layer': layer, style: { zIndex: layerZ(layer, within) } }
}
