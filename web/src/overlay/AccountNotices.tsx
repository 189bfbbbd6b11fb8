// The notices about the player's account and game over the game: the elevated-game warning,
// shown a while after the game starts and again whenever the menu opens, and the ban, in the menu.

import { useEffect, useState } from 'react'
import { BanNotice, ElevatedNotice, useElevatedNotice } from '../notices/alerts'
import type { Ban } from '../ipc/types'
import { layerProps } from './stacking'

export const ELEVATED_FIRST_MS = 20000

/** Turns true ELEVATED_FIRST_MS after `flag` does, and false with it. */
function useElevatedLate(flag: boolean): boolean {
  const [late, setLate] = useState(false)
  useEffect(() => {
    setLate(false)
    if (!flag) return
    const timer = setTimeout(() => setLate(true), ELEVATED_FIRST_MS)
    return () => clearTimeout(timer)
  }, [flag])
  return late
}

export function AccountNotices({ menu, shown, ban }: { menu: boolean; shown: boolean; ban: Ban | null | undefined }) {
  const elevated = useElevatedNotice()
  const elevatedLate = useElevatedLate(elevated)
  return (
    <>
      {elevated && (menu || !elevatedLate) && shown && (
        <div
          data-layer="notices"
          className="absolute left-1/2 w-[min(620px,90%)] -translate-x-1/2"
          style={{ top: menu ? 84 : 14, zIndex: layerProps('notices').style.zIndex }}
        >
          <ElevatedNotice show compact />
        </div>
      )}
      {menu && (
        <div {...layerProps('notices')} className="absolute top-[84px] left-1/2 w-[min(560px,90%)] -translate-x-1/2">
          <BanNotice ban={ban} compact />
        </div>
      )}
    </>
  )
}
