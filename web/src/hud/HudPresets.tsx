// The four ready-made HUD layouts: the map and the vitals in one block, one file a layout under
// presets/. The compass ring drawn there also frames the round minimap of the custom HUD.

import { memo } from 'react'
import { sameContent } from '../lib/same'
import type { MapAiZone, MapParty, MapPerson } from '../map/draw'
import type { Route } from '../map/model'
import { ArcRings } from './presets/ArcRings'
import { Bars } from './presets/Bars'
import { Compass } from './presets/Compass'
import { CompassArc } from './presets/CompassArc'
import type { PlayerLike } from './vitals'
import './hud.css'

export type PresetKind = 'compass' | 'compassArc' | 'bars' | 'arcRings'

export const presetKinds: readonly PresetKind[] = ['compass', 'compassArc', 'bars', 'arcRings']

/** CSS pixels before the player's scale. */
export const presetWidths: Record<PresetKind, number> = { compass: 260, compassArc: 352, bars: 190, arcRings: 384 }

export interface HudPresetsProps {
  kind: PresetKind | string
  me: PlayerLike
  friends?: readonly MapPerson[]
  /** The server's player count, when known. */
  online?: number | null
  /** The push-to-talk key's name. */
  ptt?: string
  talking?: boolean
  voice?: boolean
  side?: 'left' | 'right'
  info?: boolean
  marker?: string
  route?: Route
  next?: number
  party?: MapParty | null
  clan?: readonly MapPerson[]
  aiZones?: readonly MapAiZone[]
}

/**
 * One of the four presets; an unknown kind draws the compass. The blocks render again for every
 * own position with lists built afresh; the HUD draws again only when what it shows changed.
 */
export const HudPresets = memo(function HudPresets(props: HudPresetsProps) {
  const body = (() => {
    switch (props.kind) {
      case 'compassArc':
        return <CompassArc {...props} />
      case 'bars':
        return <Bars {...props} />
      case 'arcRings':
        return <ArcRings {...props} />
      default:
        return <Compass {...props} />
    }
  })()
  return <div className="hud-presets relative">{body}</div>
}, sameContent)
