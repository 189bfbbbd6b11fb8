// The host's hide key: the overlay hidden or shown again, and the pill that says which.

import { useEffect, useRef, useState } from 'react'
import { events } from '../ipc/commands'
import { useEvent } from '../ipc/hooks'
import { Icon } from '../lib/icons'
import { layerProps } from './stacking'

export const HIDE_PILL_MS = 2200

/** Whether the player hid the overlay, and whether the pill is up. */
export function useHidden(): { hidden: boolean; pill: boolean } {
  const [hidden, setHidden] = useState(false)
  const [pill, setPill] = useState(false)
  useEvent(events.hide, () => setHidden((h) => !h))

  // The pill shows after every hide or show, never at start-up.
  const firstHidden = useRef(true)
  useEffect(() => {
    if (firstHidden.current) {
      firstHidden.current = false
      return
    }
    setPill(true)
    const timer = setTimeout(() => setPill(false), HIDE_PILL_MS)
    return () => clearTimeout(timer)
  }, [hidden])
  return { hidden, pill }
}

export function HidePill({ hidden, hideKey }: { hidden: boolean; hideKey: string }) {
  return (
    <div
      role="status"
      {...layerProps('pill')}
      className="pill pointer-events-none absolute top-3.5 left-1/2 -translate-x-1/2 border-line-2 bg-ink/90 px-3 py-1 text-[13px] text-bone"
    >
      <Icon name={hidden ? 'eyeOff' : 'eye'} size={14} />
      {hidden ? `Đã ẩn overlay (${hideKey} để hiện)` : 'Đã hiện overlay'}
    </div>
  )
}
