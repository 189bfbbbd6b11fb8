// The overlay window's page: everything drawn over the game, each in its layer, shown by the
// host's modes and the player's hide key.

import { useState, type ReactNode } from 'react'
import type { Offset, Settings } from '../ipc/types'
import { Icon } from '../lib/icons'
import type { Route } from '../map/model'
import { useAuth } from '../stores/auth'
import type { LiveState } from '../stores/live'
import { useLivePart, useLiveSelect, useLiveStatus, useStale, useVoiceTalking } from '../stores/liveStore'
import { useNotifications } from '../stores/notifications'
import { useNow } from '../stores/pause'
import { useSettings } from '../stores/settings'
import { cn } from '../ui/cn'
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuTrigger } from '../ui/menu'
import { DamageNumbers } from '../hud/DamageNumbers'
import { useHudScale } from '../hud/geometry'
import { AccountNotices } from './AccountNotices'
import { BattleBanner } from './BattleBanner'
import { BigMapLayer } from './BigMapLayer'
import { CardsAndInvites } from './CardsAndInvites'
import { useWindowSize } from './chrome'
import { EDIT_BAR_BOTTOM, EditBar } from './EditBar'
import { HidePill, useHidden } from './hiding'
import { useTypingReport, useZoomKeys } from './keys'
import { KillFeed } from './KillFeed'
import { killsStanding } from './killFeed'
import { bandBox, LANE_GAP, laneBox, stripTop, useDrawnCard, useMenuBarBand } from './lane'
import { Layer } from './Layer'
import { useBackgroundClose, useModes } from './modes'
import { useNotifySwitches } from './notifySwitches'
import { OverlayNotices, TOAST_EDGE } from './OverlayNotices'
import { usePlacing, type BlockId } from './placing'
import { PlayerBlocks, PrimeToasts } from './PlayerViews'
import { isInteractive, isShown } from './rootRules'
import { layerProps } from './stacking'
import { useNextWaypoint, useOwnRoute, useRouteUpload } from './waypoints'
import { useAiZoneToasts } from './zoneToasts'

export interface OverlayRootProps {
  /** The in-game menu, given the root's state; none while it is not built into this page. */
  menu?: (props: MenuSlotProps) => ReactNode
}

export interface MenuSlotProps {
  settings: Settings
  open: boolean
  hud: boolean
  bigMap: boolean
  onPlace: (block: BlockId) => void
}

/** What the root itself shows of the own player; a position that moves it on changes none of it. */
function playerPresence(state: LiveState) {
  const me = state.me
  return { present: me !== null, inGame: me !== null && me.online !== false, leader: me?.group?.leader === true, steamId: me?.steamId ?? null }
}

const onlineCount = (state: LiveState) => (typeof state.server?.online === 'number' ? state.server.online : null)

const NO_ROUTE: Route = []

export function OverlayRoot({ menu: renderMenu }: OverlayRootProps = {}) {
  const [settings, update] = useSettings()
  const player = useLiveSelect(playerPresence)
  const kills = useLivePart('kills')
  const damage = useLivePart('damage')
  const battle = useLivePart('battle')
  const restart = useLivePart('restart')
  const cards = useLivePart('cards')
  const invites = useLivePart('invites')
  const party = useLivePart('party')
  const aiOpen = useLivePart('aiOpen')
  const liveStatus = useLiveStatus()
  const voiceState = useVoiceTalking()
  const hudScale = useHudScale()
  const auth = useAuth()
  const modes = useModes()
  const { placing, onPlace } = usePlacing(modes.edit)
  const { hidden, pill } = useHidden()
  const [route, onRoute] = useOwnRoute()
  const loggedIn = auth?.user != null
  const notify = useNotifySwitches(loggedIn, modes.menu)
  const { list: notifications } = useNotifications(loggedIn)
  // The clock runs only while a kill line is fading out; the player's state going stale has a
  // timer of its own. Over a quiet game the root does not re-render each second.
  const now = useNow(1000, settings?.overlay.kills === true && killsStanding(kills, Date.now()))
  const stale = useStale()
  const online = useLiveSelect(onlineCount)
  const { width, height } = useWindowSize()
  const { onPointerDown, onPointerUp, closeAll } = useBackgroundClose(modes)
  // The context menu opens inside the page's own layers, under the toasts.
  const [rootEl, setRootEl] = useState<HTMLDivElement | null>(null)
  // The top-centre cards as drawn, so each lower one can keep clear of those above it.
  const [banner, onBanner] = useDrawnCard()
  const [strip, onStrip] = useDrawnCard()
  const bar = useMenuBarBand(modes.menu)
  // The edit bar's height: bottom toasts stand above it, so its "Xong" stays in reach.
  const [editBar, setEditBar] = useState(0)
  useTypingReport()
  useZoomKeys(update)

  const inGame = player.inGame
  useRouteUpload(route, player.leader)

  const shown = isShown(hidden, modes)
  useAiZoneToasts(aiOpen, !hidden && notify.aizones !== false)

  const next = useNextWaypoint(route)
  const partyRoute = party?.route ?? NO_ROUTE
  const partyNext = useNextWaypoint(partyRoute)

  if (!settings) return null
  const overlay = settings.overlay
  const hotkeys = settings.hotkeys
  const interactive = isInteractive(modes)
  const blocksOn = (inGame && shown) || modes.edit || modes.menu
  const onKillsPos = (pos: Offset) => update((s) => ({ ...s, overlay: { ...s.overlay, killsPos: pos } }))

  return (
    <ContextMenu modal={false}>
      <ContextMenuTrigger asChild disabled={!interactive}>
        <div
          ref={setRootEl}
          data-overlay-layer=""
          className={cn('fixed inset-0 text-bone', interactive ? 'pointer-events-auto' : 'pointer-events-none')}
          data-whole-window={interactive || undefined}
          onPointerDown={onPointerDown}
          onPointerUp={onPointerUp}
        >
          <PrimeToasts enabled={!hidden && overlay.prime === true} />
          <Layer name={modes.edit ? 'placing' : 'blocks'}>
            {blocksOn && (
              <PlayerBlocks
                settings={settings}
                update={update}
                editable={(block) => modes.edit && (placing === null || placing === block)}
                edit={modes.edit}
                menu={modes.menu}
                shown={blocksOn}
                inGame={inGame}
                partyRoute={partyRoute}
                partyNext={partyNext}
                route={route}
                next={next}
                status={liveStatus}
                stale={stale}
                hudScale={hudScale}
                voice={{
                  talking: voiceState?.status === 'open' && voiceState.talking,
                  on: settings.voice.enabled,
                  muted: settings.voice.muted,
                  deafened: settings.voice.deafened,
                  status: voiceState?.status ?? null,
                }}
                online={online}
              />
            )}
            {overlay.kills && shown && (
              <KillFeed
                kills={kills}
                now={now}
                edit={modes.edit && placing === null}
                pos={overlay.killsPos}
                onPos={onKillsPos}
                // Below the open menu's bar too, which would hide it at its default place.
                avoid={[...[banner, strip].filter((c) => c !== null).map((c) => laneBox(c, width)), ...(bar ? [bandBox(bar)] : [])]}
              />
            )}
            <DamageNumbers damage={damage} meId={player.steamId} opts={overlay.damageNumbers} enabled={overlay.damageNumbers.enabled && shown && inGame} />
          </Layer>
          <Layer name="battle">
            <BattleBanner battle={battle} hud={shown && notify.battle !== false} stripTop={stripTop(banner, modes.menu)} onStrip={onStrip} />
          </Layer>
          {renderMenu?.({ settings, open: modes.menu, hud: blocksOn, bigMap: modes.bigMap, onPlace })}
          <AccountNotices menu={modes.menu} shown={shown} ban={auth?.user?.ban} />
          <OverlayNotices
            shown={shown}
            menu={modes.menu}
            bigMap={modes.bigMap}
            position={overlay.notifyAt}
            restart={restart}
            notifications={notifications}
            onBanner={onBanner}
            bottom={modes.edit && editBar > 0 ? EDIT_BAR_BOTTOM + editBar + LANE_GAP : TOAST_EDGE}
            below={strip ? [laneBox(strip, width)] : undefined}
          />
          <CardsAndInvites
            cards={cards}
            invites={invites}
            menu={modes.menu}
            inGame={inGame}
            notify={notify}
            keys={{ share: hotkeys.cardShare, open: hotkeys.cardOpen, menu: hotkeys.menu }}
          />
          {pill && <HidePill hidden={hidden} hideKey={hotkeys.hide} />}
          <BigMapLayer
            open={modes.bigMap}
            height={height}
            banner={banner}
            inGame={inGame}
            partyRoute={partyRoute}
            partyNext={partyNext}
            minimap={overlay.minimap}
            zones={overlay.minimap.zones}
            showFriends={overlay.minimap.friends}
            dot={overlay.minimap.dotSize}
            marker={overlay.minimap.marker}
            border={overlay.minimap.border}
            closeKey={hotkeys.bigMap}
            route={route}
            next={next}
            onRoute={onRoute}
          />
          {modes.edit && <EditBar placing={placing} doneKey={hotkeys.settings} onHeight={setEditBar} />}
        </div>
      </ContextMenuTrigger>
      <ContextMenuContent container={rootEl} {...layerProps('contextMenu')}>
        <ContextMenuItem onSelect={closeAll}>
          <Icon name="close" size={14} /> Đóng
        </ContextMenuItem>
      </ContextMenuContent>
    </ContextMenu>
  )
}
