// A developer probe of the maps for the real program: built on its own as one
// script (see e2e/map.e2e.ts) and run in a window of the program through the
// driver, it shows the map canvas in each shape, or the big map, fed by that
// window's live feed, over the page. The route it edits is kept in browser
// storage as the overlay keeps it. It records which map files were fetched.

import { useState, useSyncExternalStore } from 'react'
import { createRoot, type Root } from 'react-dom/client'
import { BigMap } from '../../map/BigMap'
import { newLabelState, paint, type MapParty, type MapPerson } from '../../map/draw'
import { MapCanvas, trackedTargets } from '../../map/MapCanvas'
import { loadMapData, mapData, readWaypoints, writeWaypoints, type Route } from '../../map/model'
import { Tracker } from '../../map/tween'
import { makeView } from '../../map/view'
import { liveStore } from '../../stores/liveStore'

declare global {
  interface Window {
    __mapProbe?: {
      mount(mode: Mode): void
      unmount(): void
      fetched: string[]
      bench(kind: 'minimap' | 'bigmap', frames: number): Promise<number[]>
    }
  }
}

const fetched: string[] = []
const realFetch = window.fetch.bind(window)
window.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
  fetched.push(typeof input === 'string' ? input : input instanceof URL ? input.pathname : input.url)
  return realFetch(input, init)
}

type Mode = 'minimaps' | 'minimap' | 'bigmap'

function mapInputs(live: ReturnType<typeof liveStore.get>) {
  const partyMsg = live.party
  const mates: MapPerson[] = Object.values(live.mates)
  const party: MapParty | null = partyMsg
    ? {
        route: partyMsg.route,
        next: 0,
        mates: mates.map((m) => ({ ...m, leader: m.steamId === partyMsg.leader })),
      }
    : null
  const inParty = new Set(mates.map((m) => m.steamId))
  const friends: MapPerson[] = Object.values(live.friends).filter((f) => !inParty.has(f.steamId))
  const clan: MapPerson[] = Object.values(live.clanmates)
  const aiZones = live.aiZones?.zones ?? []
  return { me: live.me, friends, party, clan, aiZones }
}

function useMapInputs() {
  return mapInputs(useSyncExternalStore(liveStore.subscribe, liveStore.get))
}

/** The overlay's usual minimap: one square map of 240 px at zoom 3. */
function OneMinimap() {
  const inputs = useMapInputs()
  return (
    <div className="p-8">
      <MapCanvas {...inputs} size={240} zoom={3} zones showFriends border />
    </div>
  )
}

/**
 * Milliseconds of each of `frames` draws of one frame as the overlay draws it: a 240 px minimap
 * at zoom 3, or the big map of a 900 px high window at zoom 1, both following the player, with
 * zones and labels. Each draw is read back, so the time includes the rasterising.
 */
async function bench(kind: 'minimap' | 'bigmap', frames: number): Promise<number[]> {
  loadMapData()
  const until = performance.now() + 20_000
  while ((mapData.water.length < 2 || mapData.labels.length === 0) && performance.now() < until) {
    await new Promise((resolve) => setTimeout(resolve, 50))
  }
  const size = kind === 'minimap' ? 240 : Math.round(0.8 * 900)
  const zoom = kind === 'minimap' ? 3 : 1
  const ratio = Math.min(2, window.devicePixelRatio || 1)
  const canvas = document.createElement('canvas')
  canvas.width = canvas.height = Math.round(size * ratio)
  const ctx = canvas.getContext('2d')!
  const inputs = mapInputs(liveStore.get())
  const tracker = new Tracker()
  tracker.update(trackedTargets(inputs.me, inputs.friends, inputs.party?.mates ?? [], inputs.clan), performance.now())
  tracker.advance(performance.now())
  const me = tracker.get('me') ?? { x: 0.5, y: 0.5 }
  const labels = newLabelState()
  const times: number[] = []
  for (let i = 0; i < frames; i++) {
    const start = performance.now()
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0)
    paint(
      ctx,
      {
        ...inputs,
        view: makeView(size, zoom, me),
        ratio,
        shape: 'square',
        tracker,
        zones: true,
        showFriends: true,
        route: [],
        next: 0,
        dot: 1,
        marker: 'arrow',
        hover: null,
      },
      labels,
      start,
    )
    ctx.getImageData(0, 0, 1, 1)
    times.push(performance.now() - start)
  }
  return times
}

function Minimaps() {
  const inputs = useMapInputs()
  const [route] = useState(() => readWaypoints((k) => localStorage.getItem(k)))
  const common = { ...inputs, zoom: 3, zones: true, showFriends: true, route, next: 0 }
  return (
    <div className="flex flex-wrap items-center gap-8 p-8">
      <MapCanvas {...common} size={240} border />
      <MapCanvas {...common} size={240} round border marker="triangle" />
      <MapCanvas {...common} size={240} hex border marker="dot" />
      <MapCanvas {...common} size={200} round letters={false} />
    </div>
  )
}

function Big() {
  const inputs = useMapInputs()
  const [route, setRoute] = useState(() => readWaypoints((k) => localStorage.getItem(k)))
  const onRoute = (next: Route) => {
    writeWaypoints(localStorage, next)
    setRoute(next)
  }
  return (
    <BigMap
      shown
      {...inputs}
      size={Math.round(0.8 * window.innerHeight)}
      zones
      showFriends
      border
      closeKey="M"
      route={route}
      next={0}
      onRoute={onRoute}
    />
  )
}

let root: Root | null = null
let host: HTMLDivElement | null = null

window.__mapProbe = {
  fetched,
  bench,
  mount(mode) {
    this.unmount()
    host = document.createElement('div')
    host.id = 'map-probe'
    host.style.cssText = 'position:fixed;inset:0;z-index:9999;background:#0b1612'
    document.body.append(host)
    root = createRoot(host)
    root.render(mode === 'bigmap' ? <Big /> : mode === 'minimap' ? <OneMinimap /> : <Minimaps />)
  },
  unmount() {
    root?.unmount()
    host?.remove()
    root = null
    host = null
  },
}
