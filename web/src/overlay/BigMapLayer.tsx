// The big map over the game: centred, sized to the window and clear of a banner, and kept a
// moment after it closes so that it can fade out.

import { useEffect, useState, type ComponentProps } from 'react'
import { LANE_GAP, type LaneCard } from './lane'
import { PlayerBigMap } from './PlayerViews'
import { layerProps } from './stacking'

export const BIG_MAP_LINGER_MS = 220
/**
 * The big map's frame round its picture: padding, border, and the help line and buttons below
 * it, wrapped to as many as four lines.
 */
export const BIG_MAP_CHROME = 96

/**
 * The big map's picture: 80% of the window's height, less where a restart or maintenance banner
 * shows, so that the centred frame starts below the banner instead of under it.
 */
export function bigMapSize(height: number, banner: LaneCard | null): number {
  const room = banner ? banner.top + banner.height + LANE_GAP : 0
  return Math.round(Math.min(height * 0.8, height - 2 * room - BIG_MAP_CHROME))
}

/** True while `open` is, and BIG_MAP_LINGER_MS longer. */
function useLinger(open: boolean): boolean {
  const [mounted, setMounted] = useState(false)
  useEffect(() => {
    if (open) {
      setMounted(true)
      return
    }
    const timer = setTimeout(() => setMounted(false), BIG_MAP_LINGER_MS)
    return () => clearTimeout(timer)
  }, [open])
  return mounted
}

type BigMapLayerProps = Omit<ComponentProps<typeof PlayerBigMap>, 'shown' | 'size'> & {
  open: boolean
  /** The window's height. */
  height: number
  /** The restart or maintenance banner as drawn, if one shows. */
  banner: LaneCard | null
}

export function BigMapLayer({ open, height, banner, ...map }: BigMapLayerProps) {
  const mounted = useLinger(open)
  if (!open && !mounted) return null
  return (
    // Around the map the click reaches the background, which closes the map.
    <div {...layerProps('bigMap')} className="pointer-events-none absolute inset-0 flex items-center justify-center">
      <div style={{ pointerEvents: open ? 'auto' : 'none' }}>
        <PlayerBigMap {...map} shown={open} size={bigMapSize(height, banner)} />
      </div>
    </div>
  )
}
