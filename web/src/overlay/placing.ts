// Placing one block from the in-game menu: edit mode on and the menu away, then
// back to the menu once the player is done.

import { useCallback, useEffect, useRef, useState } from 'react'
import { commands, events } from '../ipc/commands'
import { useEvent } from '../ipc/hooks'

export type BlockId = 'hud' | 'minimap' | 'stats'

export const blockNames: Record<BlockId, string> = { hud: 'khối HUD', minimap: 'minimap', stats: 'khối chỉ số' }

/** The block being placed, if any, and the call that starts placing one. */
export function usePlacing(editMode: boolean): { placing: BlockId | null; onPlace: (block: BlockId) => void } {
  const [placing, setPlacing] = useState<BlockId | null>(null)
  const placingRef = useRef(placing)
  placingRef.current = placing

  // Leaving edit mode while placing one block goes back to the menu.
  useEvent(events.overlayEdit, (on) => {
    if (on !== true && placingRef.current) {
      setPlacing(null)
      commands.setOverlayMenu(true).catch(() => {})
    }
  })

  const onPlace = useCallback((block: BlockId) => {
    setPlacing(block)
    commands
      .setOverlayEdit(true)
      .then(() => commands.setOverlayMenu(false))
      .catch(() => setPlacing(null))
  }, [])

  // Edit mode may be refused without an error (signed out): a placement that
  // sees no edit mode shortly after asking is over.
  useEffect(() => {
    if (!placing || editMode) return
    const timer = setTimeout(() => setPlacing((p) => (p === placing ? null : p)), 1000)
    return () => clearTimeout(timer)
  }, [placing, editMode])

  return { placing, onPlace }
}
