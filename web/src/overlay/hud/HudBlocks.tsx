// The HUD's blocks as the overlay places them: the preset block, or in custom mode the stats
// block (movable, or attached to the game's HUD), and the damage numbers over everything.
// Placements are the settings' own; a drag in edit mode writes them back.

import { useRef } from 'react'
import type { OverlaySettings, Placement, Settings } from '../../ipc/types'
import type { MapPerson } from '../../map/draw'
import type { LiveState } from '../../stores/live'
import { BlockFrame, boxOf } from './BlockFrame'
import type { DamageRecord } from './damage'
import { DamageNumbers } from './DamageNumbers'
import { useHudScale } from './geometry'
import { HexHud } from './HexHud'
import { HudAttach } from './HudAttach'
import { HudPresets, presetWidths, type PresetKind } from './HudPresets'
import type { Box } from './placement'
import { StatsBlock } from './StatsBlock'
import { samplePlayer, type PlayerLike } from './vitals'

/** The stats card's width before its scale. */
export const STATS_WIDTH = 240

export interface HudVoice {
  on: boolean
  talking: boolean
  muted: boolean
  deafened: boolean
  ptt: string
}

export interface HudBlocksProps {
  overlay: OverlaySettings
  live: LiveState
  edit: boolean
  /** Whether the blocks show (in game, or in edit mode or the menu). */
  shown: boolean
  voice: HudVoice
  /** Writes a changed overlay settings record. */
  onOverlay: (edit: (overlay: OverlaySettings) => OverlaySettings) => void
  /** The box of another block the stats block keeps away from (the minimap), measured now. */
  obstacle?: () => Box | null
  /** Receives the HUD block's element. */
  hudRef?: (el: HTMLDivElement | null) => void
}

/** The player to draw: the live one in the game, else the sample. */
export function shownPlayer(live: LiveState): PlayerLike {
  const me = live.me as PlayerLike | null
  return me && me.online !== false ? me : samplePlayer
}

export function HudBlocks({ overlay, live, edit, shown, voice, onOverlay, obstacle, hudRef }: HudBlocksProps) {
  const scale = useHudScale()
  const hudEl = useRef<HTMLDivElement | null>(null)
  const me = shownPlayer(live)
  const inGame = live.me !== null && (live.me as PlayerLike).online !== false
  const friends = Object.values(live.friends) as MapPerson[]
  const online = typeof live.server?.online === 'number' ? (live.server.online as number) : null
  const hud = overlay.hud
  const stats = overlay.stats
  const preset = hud.mode === 'preset'
  const kind = (presetWidths[hud.preset as PresetKind] ? hud.preset : 'compass') as PresetKind
  const presetScale = hud.scale[kind] ?? 1

  const place = (key: 'hud' | 'stats') => (p: Placement) =>
    onOverlay((o) => ({ ...o, [key]: { ...o[key], place: p } }))

  return (
    <>
      {shown && preset && (
        <BlockFrame
          place={hud.place}
          edit={edit}
          label="HUD"
          width={presetWidths[kind] * presetScale}
          onPlace={place('hud')}
          boxRef={(el) => {
            hudEl.current = el
            hudRef?.(el)
          }}
        >
          <div style={{ zoom: presetScale }}>
            <HudPresets
              kind={kind}
              me={me}
              friends={friends}
              online={online}
              ptt={voice.ptt}
              talking={voice.talking}
              voice={voice.on}
              side={hud.autoSide && hud.place.anchor.endsWith('right') ? 'left' : 'right'}
              info={!hud.hideInfo}
              marker={overlay.minimap.marker}
            />
          </div>
        </BlockFrame>
      )}
      {shown && !preset && stats.enabled && stats.attach && stats.attachStyle === 'hex' && (
        <HexHud me={me} scale={scale} voice={voice.on} talking={voice.talking} muted={voice.muted} paused={!inGame} />
      )}
      {shown && !preset && stats.enabled && stats.attach && stats.attachStyle !== 'hex' && (
        <HudAttach me={me} voice={voice.on} talking={voice.talking} muted={voice.muted} deafened={voice.deafened} />
      )}
      {shown && !preset && stats.enabled && !stats.attach && (
        <BlockFrame
          place={stats.place}
          edit={edit}
          label="Chỉ số"
          width={STATS_WIDTH * stats.scale}
          onPlace={place('stats')}
          other={obstacle ?? (() => (hudEl.current ? boxOf(hudEl.current) : null))}
          keepAway
        >
          <div style={{ zoom: stats.scale, width: STATS_WIDTH }}>
            <StatsBlock me={me} items={stats.items} style={stats.style} />
          </div>
        </BlockFrame>
      )}
      <DamageNumbers
        damage={live.damage as DamageRecord[]}
        meId={inGame ? (live.me?.steamId as string | undefined) : null}
        opts={overlay.damageNumbers}
        enabled={overlay.damageNumbers.enabled}
      />
    </>
  )
}

/** The voice state the HUD shows, from the settings and the voice engine's status. */
export function hudVoice(settings: Settings, talking: boolean, overlayVoice = settings.overlay.voice): HudVoice {
  return {
    on: overlayVoice && settings.voice.enabled,
    talking,
    muted: settings.voice.muted,
    deafened: settings.voice.deafened,
    ptt: settings.hotkeys.ptt,
  }
}
