// Spawns a floating number for every new damage record that concerns the player.

import { useEffect, useRef } from 'react'
import type { DamageSettings } from '../ipc/types'
import { DamageWatch, type DamageRecord } from './damage'
import { DamageCanvas, type DamageCanvasHandle } from './DamageCanvas'

export interface DamageNumbersProps {
  /** The live damage records, newest first. */
  damage: readonly DamageRecord[]
  meId: string | null | undefined
  opts: DamageSettings
  enabled: boolean
}

export function DamageNumbers({ damage, meId, opts, enabled }: DamageNumbersProps) {
  const watch = useRef<DamageWatch | null>(null)
  watch.current ??= new DamageWatch()
  const canvas = useRef<DamageCanvasHandle>(null)
  useEffect(() => {
    for (const s of watch.current!.next(damage, meId, enabled, opts.incoming)) canvas.current?.spawn(s.amount, s.kind, s.down)
  }, [damage, meId, enabled, opts.incoming])
  return enabled ? <DamageCanvas ref={canvas} opts={opts} /> : null
}
