// The movable blocks over the game: the minimap and the stats card, with the
// live-feed status pills, and the floating damage numbers.

import { useRef } from 'react'
import type { LiveStatus, Placement, Settings } from '../ipc/types'
import { MapCanvas } from '../map/MapCanvas'
import type { Route } from '../map/model'
import type { Msg } from '../stores/live'
import { BlockFrame, boxOf } from './hud/BlockFrame'
import { StatsBlock } from './hud/StatsBlock'
import type { PlayerLike } from './hud/vitals'
import type { MapLayers } from './rootRules'
import type { SettingsEdit } from '../stores/settings'

export type BlockName = 'hud' | 'minimap' | 'stats'

export function StatusPills({ status, stale }: { status: LiveStatus; stale: boolean }) {
  const text = status === 'reconnecting' ? 'Đang kết nối lại…' : stale ? 'Dữ liệu cũ' : null
  if (!text) return null
  return (
    <div className="pointer-events-none flex gap-1">
      <span className="pill border-amber/50 bg-ink/85 text-amber">{text}</span>
    </div>
  )
}

export interface BlocksProps {
  settings: Settings
  update: (edit: SettingsEdit) => void
  /** Whether each block may be dragged now. */
  editable: (block: BlockName) => boolean
  shown: boolean
  inGame: boolean
  me: Msg | null
  shownMe: PlayerLike
  layers: MapLayers
  route: Route
  next: number
  status: LiveStatus
  stale: boolean
}

export function Blocks({ settings, update, editable, shown, inGame, me, shownMe, layers, route, next, status, stale }: BlocksProps) {
  const { minimap, stats } = settings.overlay
  const mapBox = useRef<HTMLDivElement | null>(null)
  const statsBox = useRef<HTMLDivElement | null>(null)
  if (!shown) return null
  const attached = stats.attach
  const setPlace = (key: 'minimap' | 'stats') => (place: Placement) =>
    update((s) => ({ ...s, overlay: { ...s.overlay, [key]: { ...s.overlay[key], place } } }))
  const measured = (ref: { current: HTMLDivElement | null }) => () => (ref.current ? boxOf(ref.current) : null)
  const pills = <StatusPills status={status} stale={stale} />
  const shape = minimap.style
  return (
    <>
      {minimap.enabled && (
        <BlockFrame
          place={minimap.place}
          edit={editable('minimap')}
          label="Minimap"
          width={minimap.size}
          onPlace={setPlace('minimap')}
          boxRef={mapBox}
          other={measured(statsBox)}
        >
          <div className="relative">
            <MapCanvas
              me={inGame ? (me as never) : null}
              size={minimap.size}
              zoom={minimap.zoom}
              zones={minimap.zones}
              showFriends={minimap.friends}
              dot={minimap.dotSize}
              marker={minimap.marker}
              border={minimap.border}
              friends={layers.friends}
              party={layers.party}
              clan={layers.clan}
              aiZones={layers.aiZones}
              route={route}
              next={next}
              round={shape === 'round' || shape === 'compass'}
              hex={shape === 'hex'}
              letters={shape !== 'compass'}
            />
            <div className="absolute top-2 left-2">{pills}</div>
          </div>
        </BlockFrame>
      )}
      {stats.enabled && !attached && (
        <BlockFrame
          place={stats.place}
          edit={editable('stats')}
          label="Chỉ số"
          width={Math.round((stats.style === 'compact' ? 280 : 250) * stats.scale)}
          onPlace={setPlace('stats')}
          boxRef={statsBox}
          other={measured(mapBox)}
          keepAway
        >
          {!minimap.enabled && inGame && pills}
          <div style={{ zoom: stats.scale }}>
            <StatsBlock me={shownMe} items={stats.items} style={stats.style} />
          </div>
        </BlockFrame>
      )}
    </>
  )
}
