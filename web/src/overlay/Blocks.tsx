// The movable blocks over the game: the minimap and the stats card, with the
// live-feed status pills, and the floating damage numbers.

import { useEffect, useRef } from 'react'
import type { LiveStatus, Placement, Settings } from '../ipc/types'
import { MapCanvas } from '../map/MapCanvas'
import type { Route } from '../map/model'
import type { PlayerMessage } from '../ipc/live.gen'
import { BlockFrame, boxOf } from '../hud/BlockFrame'
import { HexHud } from '../hud/HexHud'
import { HudAttach } from '../hud/HudAttach'
import { HudPresets, presetWidths, type PresetKind } from '../hud/HudPresets'
import { CompassMinimap } from '../hud/presetParts'
import { keepAwayPlace } from '../hud/placement'
import { StatsBlock } from '../hud/StatsBlock'
import type { PlayerLike } from '../hud/vitals'
import type { MapLayers } from './rootRules'
import { useMenuBarBand } from './lane'
import { Icon } from '../lib/icons'
import { cn } from '../ui/cn'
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

const voiceWaits: Record<string, string> = {
  connecting: 'Voice: đang kết nối…',
  reconnecting: 'Voice: đang kết nối lại…',
  unauthorized: 'Voice: hết phiên đăng nhập',
  error: 'Voice: lỗi',
}

/** The player's own microphone beside the stats: lit while talking, or the voice link's trouble. */
export function VoiceChip({ status, talking }: { status: string; talking: boolean }) {
  if (status === 'open') {
    return (
      <span
        role="status"
        aria-label={talking ? 'Bạn đang nói' : 'Mic'}
        className={cn('pill mt-2 bg-ink/85', talking ? 'border-sage text-sage shadow-[0_0_12px_rgb(141_180_90/0.45)]' : 'border-line text-faint')}
      >
        <Icon name="mic" size={12} />
        {talking && 'Đang nói'}
      </span>
    )
  }
  const text = voiceWaits[status]
  return text ? <span className="pill mt-2 border-line bg-ink/85 text-mute">{text}</span> : null
}

export interface BlocksProps {
  settings: Settings
  update: (edit: SettingsEdit) => void
  /** Whether each block may be dragged now. */
  editable: (block: BlockName) => boolean
  /** Edit mode is on: the player places the blocks by hand. */
  edit: boolean
  menu: boolean
  shown: boolean
  inGame: boolean
  me: PlayerMessage | null
  shownMe: PlayerLike
  layers: MapLayers
  route: Route
  next: number
  status: LiveStatus
  stale: boolean
  /** The game's interface scale. */
  hudScale: number
  voice: { talking: boolean; on: boolean; muted: boolean; deafened: boolean; status: string | null }
  online: number | null
}

export function Blocks(props: BlocksProps) {
  const { settings, update, editable, edit, menu, shown, inGame, me, shownMe, layers, route, next, status, stale, hudScale, voice, online } = props
  const { minimap, stats, hud } = settings.overlay
  const hudBox = useRef<HTMLDivElement | null>(null)
  const mapBox = useRef<HTMLDivElement | null>(null)
  const statsBox = useRef<HTMLDivElement | null>(null)
  // While the menu is open its bar stands along the top of the window, over the blocks: a block
  // under it (the compass HUD at the top right of a 1280 px game) is drawn below it meanwhile, so
  // that its title stays whole.
  const bar = useMenuBarBand(menu)

  // Blocks keep apart while dragged; a change made elsewhere (a bigger minimap, another
  // style, a reset place) can still put the stats card over the map. Once drawn, move it out.
  // Not while the menu's bar holds blocks lower: that is for the while, not a place to keep.
  useEffect(() => {
    if (edit || bar) return
    const frame = requestAnimationFrame(() => {
      const other = hudBox.current ?? mapBox.current
      const place = keepAwayPlace(other && boxOf(other), statsBox.current && boxOf(statsBox.current), window.innerWidth, window.innerHeight)
      if (place) update((s) => ({ ...s, overlay: { ...s.overlay, stats: { ...s.overlay.stats, place } } }))
    })
    return () => cancelAnimationFrame(frame)
  }, [settings, inGame, menu, edit, update, bar])

  if (!shown) return null
  const preset = hud.mode === 'preset'
  const attached = !preset && stats.attach
  const setPlace = (key: 'minimap' | 'stats' | 'hud') => (place: Placement) =>
    update((s) => ({ ...s, overlay: { ...s.overlay, [key]: { ...s.overlay[key], place } } }))
  const measured = (ref: { current: HTMLDivElement | null }) => () => (ref.current ? boxOf(ref.current) : null)
  const pills = <StatusPills status={status} stale={stale} />
  const shape = minimap.style
  // "Mic của bạn" off takes the voice tiles away from every HUD, as its hint says.
  const micTiles = settings.overlay.voice && voice.on
  const chip = micTiles && voice.status !== null
  const ring = Math.round(Math.max(22, minimap.size * 0.12))
  const kind = (Object.hasOwn(presetWidths, hud.preset) ? hud.preset : 'compass') as PresetKind
  const zoom = hud.scale[kind] ?? 1
  const yaw = me?.pos.yaw ?? 0
  const map = (
    <MapCanvas
      me={inGame ? me : null}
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
  )
  return (
    <>
      {preset && (
        <BlockFrame
          place={hud.place}
          edit={editable('hud')}
          label="HUD"
          width={Math.round(presetWidths[kind] * zoom)}
          onPlace={setPlace('hud')}
          boxRef={hudBox}
          clearOf={bar}
        >
          {pills}
          <div style={{ zoom }}>
            <HudPresets
              kind={kind}
              me={shownMe}
              friends={layers.friends}
              online={online}
              ptt={settings.hotkeys.ptt}
              talking={voice.talking}
              voice={micTiles}
              side={hud.autoSide && hud.place.anchor.endsWith('right') ? 'left' : 'right'}
              info={!hud.hideInfo}
              marker={minimap.marker}
              route={route}
              next={next}
              party={layers.party}
              clan={layers.clan}
              aiZones={layers.aiZones}
            />
          </div>
        </BlockFrame>
      )}
      {attached && stats.enabled && stats.attachStyle === 'hex' && (
        <HexHud me={shownMe} scale={hudScale} voice={micTiles} talking={voice.talking} muted={voice.muted || voice.deafened} paused={!inGame} />
      )}
      {attached && stats.enabled && stats.attachStyle !== 'hex' && (
        <HudAttach me={shownMe} voice={micTiles} talking={voice.talking} muted={voice.muted} deafened={voice.deafened} />
      )}
      {!preset && minimap.enabled && (
        <BlockFrame
          place={minimap.place}
          edit={editable('minimap')}
          label="Minimap"
          width={minimap.size + (shape === 'compass' ? 2 * ring : 0)}
          onPlace={setPlace('minimap')}
          boxRef={mapBox}
          clearOf={bar}
          other={measured(statsBox)}
        >
          <div className="relative">
            {shape === 'compass' ? (
              <CompassMinimap size={minimap.size} ring={ring} yaw={yaw}>
                {map}
              </CompassMinimap>
            ) : (
              map
            )}
            <div className="absolute top-2 left-2">{pills}</div>
          </div>
        </BlockFrame>
      )}
      {!preset && !attached && (stats.enabled || chip) && (
        <BlockFrame
          place={stats.place}
          edit={editable('stats')}
          label="Chỉ số"
          width={Math.round((stats.style === 'compact' ? 280 : 250) * stats.scale)}
          onPlace={setPlace('stats')}
          boxRef={statsBox}
          clearOf={bar}
          other={measured(mapBox)}
          keepAway
        >
          {!minimap.enabled && inGame && pills}
          {stats.enabled && (
            <div style={{ zoom: stats.scale }}>
              <StatsBlock me={shownMe} items={stats.items} style={stats.style} />
            </div>
          )}
          {chip && <VoiceChip status={voice.status!} talking={voice.talking} />}
        </BlockFrame>
      )}
    </>
  )
}
