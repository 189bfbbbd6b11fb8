/** The overlay window's root. It sits over the game and shows nothing until its blocks arrive. */
export function OverlayRoot() {
  return <div className="pointer-events-none relative flex-1" />
}
