// The overlay window's page: everything drawn over the game, the host's mode
// events, the background click that ends a mode, and the player's route.

import { useCallback, useEffect, useRef, useState, type PointerEvent, type ReactNode } from 'react'
import { commands, events } from '../ipc/commands'
import { useEvent } from '../ipc/hooks'
import type { Offset, Settings } from '../ipc/types'
import { Icon } from '../lib/icons'
import { stepZoom } from '../lib/zoom'
import type { Route } from '../map/model'
import { accountSettingsDefaults, loadAccountSettings } from '../stores/accountSettings'
import { useAuth } from '../stores/auth'
import { isStale, type LiveState } from '../stores/live'
import { useLivePart, useLiveSelect, useLiveStatus, useVoiceTalking } from '../stores/liveStore'
import { useNotifications } from '../stores/notifications'
import { useNow } from '../stores/pause'
import { useSettings } from '../stores/settings'
import { Button } from '../ui/button'
import { cn } from '../ui/cn'
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuTrigger } from '../ui/menu'
import { BanNotice, ElevatedNotice, useElevatedNotice } from '../notices/alerts'
import { BattleBanner } from './BattleBanner'
import { DamageNumbers } from '../hud/DamageNumbers'
import { useHudScale } from '../hud/geometry'
import { CardsAndInvites, type NotifySwitches } from './CardsAndInvites'
import { PANEL_CHROME, useWindowSize } from './chrome'
import { KillFeed } from './KillFeed'
import { killsStanding } from './killFeed'
import { LANE_GAP, laneBox, sameCard, stripTop, type LaneCard } from './lane'
import { OverlayNotices, TOAST_EDGE } from './OverlayNotices'
import { blockNames, usePlacing, type BlockId } from './placing'
import { PlayerBigMap, PlayerBlocks, PrimeToasts } from './PlayerViews'
import { backgroundClose, isInteractive, isShown, isTyping, type Modes, type PressRecord } from './rootRules'
import { layerProps, type OverlayLayer } from './stacking'
import { useNextWaypoint, useOwnRoute, useRouteUpload } from './waypoints'
import { useAiZoneToasts } from './zoneToasts'

export const ACCOUNT_POLL_MS = 120000
export const HIDE_PILL_MS = 2200
export const ELEVATED_FIRST_MS = 20000
export const BIG_MAP_LINGER_MS = 220
/**
 * The big map's frame round its picture: padding, border, and the help line and buttons below
 * it, wrapped to as many as four lines.
 */
export const BIG_MAP_CHROME = 96
/** The edit bar's distance from the window's bottom edge. */
export const EDIT_BAR_BOTTOM = 32

const setMode: Record<keyof Modes, (on: boolean) => Promise<void>> = {
  edit: commands.setOverlayEdit,
  bigMap: commands.setOverlayBigMap,
  menu: commands.setOverlayMenu,
}

/**
 * The big map's picture: 80% of the window's height, less where a restart or maintenance banner
 * shows, so that the centred frame starts below the banner instead of under it.
 */
export function bigMapSize(height: number, banner: LaneCard | null): number {
  const room = banner ? banner.top + banner.height + LANE_GAP : 0
  return Math.round(Math.min(height * 0.8, height - 2 * room - BIG_MAP_CHROME))
}

/** A dialog or a floating popup (not a tooltip) is open: a click then belongs to it. */
function popupOpen(): boolean {
  return (
    document.querySelector('[role="dialog"][data-state="open"], [role="alertdialog"], [data-radix-popper-content-wrapper]:not(:has([role="tooltip"]))') !==
    null
  )
}

function useModes(): Modes {
  const [modes, setModes] = useState<Modes>({ edit: false, bigMap: false, menu: false })
  useEvent(events.overlayEdit, (on) => setModes((m) => ({ ...m, edit: on === true })))
  useEvent(events.bigMap, (on) => setModes((m) => ({ ...m, bigMap: on === true })))
  useEvent(events.overlayMenu, (on) => setModes((m) => ({ ...m, menu: on === true })))
  return modes
}

/** Reports whether a text field has the focus, so the host leaves typed keys alone. */
function useTypingReport(): void {
  useEffect(() => {
    const report = () => commands.setOverlayTyping(isTyping(document.activeElement)).catch(() => {})
    let timer: ReturnType<typeof setTimeout> | undefined
    const onOut = () => {
      clearTimeout(timer)
      timer = setTimeout(report, 0)
    }
    document.addEventListener('focusin', report)
    document.addEventListener('focusout', onOut)
    return () => {
      clearTimeout(timer)
      document.removeEventListener('focusin', report)
      document.removeEventListener('focusout', onOut)
    }
  }, [])
}

function useNotifySwitches(loggedIn: boolean, menu: boolean): NotifySwitches {
  const [notify, setNotify] = useState<NotifySwitches>(accountSettingsDefaults.notify)
  useEffect(() => {
    if (!loggedIn) return
    let gone = false
    const load = () =>
      loadAccountSettings().then((s) => {
        if (s && !gone) setNotify(s.notify)
      })
    load()
    const timer = setInterval(load, ACCOUNT_POLL_MS)
    return () => {
      gone = true
      clearInterval(timer)
    }
  }, [loggedIn, menu])
  return notify
}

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

/** A whole-window box in one of the overlay's layers; only what it holds takes clicks. */
function Layer({ name, children }: { name: OverlayLayer; children: ReactNode }) {
  return (
    <div {...layerProps(name)} className="pointer-events-none absolute inset-0">
      {children}
    </div>
  )
}

function HidePill({ hidden, hideKey }: { hidden: boolean; hideKey: string }) {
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
  const [hidden, setHidden] = useState(false)
  const [pill, setPill] = useState(false)
  const [bigMapMounted, setBigMapMounted] = useState(false)
  const [route, onRoute] = useOwnRoute()
  const elevated = useElevatedNotice()
  const elevatedLate = useElevatedLate(elevated)
  const loggedIn = auth?.user != null
  const notify = useNotifySwitches(loggedIn, modes.menu)
  const { list: notifications } = useNotifications(loggedIn)
  // The clock runs only while time alone can change what is drawn: the player's state going
  // stale, or a kill line fading out. Over a quiet game the root does not re-render each second.
  const now = useNow(1000, player.present || (settings?.overlay.kills === true && killsStanding(kills, Date.now())))
  const stale = useLiveSelect(useCallback((state: LiveState) => isStale(state, now), [now]))
  const online = useLiveSelect(onlineCount)
  const { width, height } = useWindowSize()
  const press = useRef<PressRecord | null>(null)
  // The context menu opens inside the page's own layers, under the toasts.
  const [rootEl, setRootEl] = useState<HTMLDivElement | null>(null)
  // The top-centre cards as drawn, so each lower one can keep clear of those above it.
  const [banner, setBanner] = useState<LaneCard | null>(null)
  const [strip, setStrip] = useState<LaneCard | null>(null)
  const onBanner = useCallback((card: LaneCard | null) => setBanner((old) => (sameCard(old, card) ? old : card)), [])
  const onStrip = useCallback((card: LaneCard | null) => setStrip((old) => (sameCard(old, card) ? old : card)), [])
  // The edit bar's height: bottom toasts stand above it, so its "Xong" stays in reach.
  const [editBar, setEditBar] = useState(0)
  const editBarRef = useCallback((el: HTMLDivElement | null) => setEditBar(el ? el.offsetHeight : 0), [])
  useTypingReport()

  useEvent(events.hide, () => setHidden((h) => !h))

  useEvent(events.hotkey, (action) => {
    if (action !== 'zoomIn' && action !== 'zoomOut') return
    update((s) => ({
      ...s,
      overlay: { ...s.overlay, minimap: { ...s.overlay.minimap, zoom: stepZoom(s.overlay.minimap.zoom, action === 'zoomIn' ? 1 : -1) } },
    }))
  })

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

  // The big map stays mounted a moment after it closes, so it can fade out.
  useEffect(() => {
    if (modes.bigMap) {
      setBigMapMounted(true)
      return
    }
    const timer = setTimeout(() => setBigMapMounted(false), BIG_MAP_LINGER_MS)
    return () => clearTimeout(timer)
  }, [modes.bigMap])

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

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    press.current = { button: e.button, x: e.clientX, y: e.clientY, onBackground: e.target === e.currentTarget, popup: popupOpen() }
  }
  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    const mode = backgroundClose(press.current, { button: e.button, x: e.clientX, y: e.clientY, onBackground: e.target === e.currentTarget }, modes)
    press.current = null
    if (mode) setMode[mode](false).catch(() => {})
  }
  const closeAll = () => {
    for (const mode of ['menu', 'bigMap', 'edit'] as const) if (modes[mode]) setMode[mode](false).catch(() => {})
  }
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
          <Layer name="blocks">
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
              avoid={[banner, strip].filter((c) => c !== null).map((c) => laneBox(c, width))}
            />
          )}
          <DamageNumbers
            damage={damage}
            meId={player.steamId}
            opts={overlay.damageNumbers}
            enabled={overlay.damageNumbers.enabled && shown && inGame}
          />
          </Layer>
          <Layer name="battle">
            <BattleBanner battle={battle} hud={shown && notify.battle !== false} stripTop={stripTop(banner)} onStrip={onStrip} />
          </Layer>
          {renderMenu?.({ settings, open: modes.menu, hud: blocksOn, bigMap: modes.bigMap, onPlace })}
          {elevated && (modes.menu || !elevatedLate) && shown && (
            <div
              data-layer="notices"
              className="absolute left-1/2 w-[min(620px,90%)] -translate-x-1/2"
              style={{ top: modes.menu ? 84 : 14, zIndex: layerProps('notices').style.zIndex }}
            >
              <ElevatedNotice show compact />
            </div>
          )}
          {modes.menu && (
            <div {...layerProps('notices')} className="absolute top-[84px] left-1/2 w-[min(560px,90%)] -translate-x-1/2">
              <BanNotice ban={auth?.user?.ban} compact />
            </div>
          )}
          <OverlayNotices
            shown={shown}
            menu={modes.menu}
            position={overlay.notifyAt}
            restart={restart}
            notifications={notifications}
            onBanner={onBanner}
            bottom={modes.edit && editBar > 0 ? EDIT_BAR_BOTTOM + editBar + LANE_GAP : TOAST_EDGE}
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
          {(modes.bigMap || bigMapMounted) && (
            // Around the map the click reaches the background, which closes the map.
            <div {...layerProps('bigMap')} className="pointer-events-none absolute inset-0 flex items-center justify-center">
              <div style={{ pointerEvents: modes.bigMap ? 'auto' : 'none' }}>
              <PlayerBigMap
                shown={modes.bigMap}
                inGame={inGame}
                partyRoute={partyRoute}
                partyNext={partyNext}
                minimap={overlay.minimap}
                size={bigMapSize(height, banner)}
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
              </div>
            </div>
          )}
          {modes.edit && (
            <div
              ref={editBarRef}
              data-layer="menuBar"
              className={cn(PANEL_CHROME, 'absolute left-1/2 flex -translate-x-1/2 items-center gap-3 border-amber px-4 py-2 text-[13px]')}
              style={{ bottom: EDIT_BAR_BOTTOM, zIndex: layerProps('menuBar').style.zIndex }}
            >
              <span>
                {placing
                  ? `Kéo ${blockNames[placing]} để đặt; bấm nền hoặc Esc để xong`
                  : `Kéo từng khối để đặt vị trí — Esc hoặc ${hotkeys.settings} để xong`}
              </span>
              <Button size="sm" onClick={() => commands.setOverlayEdit(false).catch(() => {})}>
                Xong
              </Button>
            </div>
          )}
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
