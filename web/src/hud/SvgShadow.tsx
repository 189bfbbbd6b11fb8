// Drop shadows painted inside an SVG. A CSS `filter` on an element that the compositor keeps on a
// layer of its own (one lying over the map's canvas or the honeycomb's moving liquid) is applied
// again each time the window is composed, which on a software renderer costs more than the rest
// of the HUD together; a filter inside the SVG is painted with it, once, until the SVG changes.

export interface Shadow {
  dx?: number
  dy?: number
  /** The blur radius, as in CSS `drop-shadow()`. */
  blur: number
  color: string
}

/** A filter of drop shadows, each cast by what the one before left, as a chain of CSS `drop-shadow()`s. */
export function SvgShadow({ id, shadows }: { id: string; shadows: readonly Shadow[] }) {
  return (
    <filter id={id} x="-20%" y="-20%" width="140%" height="140%" colorInterpolationFilters="sRGB">
      {shadows.map((s, i) => (
        <feDropShadow key={i} dx={s.dx ?? 0} dy={s.dy ?? 0} stdDeviation={s.blur / 2} floodColor={s.color} />
      ))}
    </filter>
  )
}
