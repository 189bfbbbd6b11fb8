// A developer probe of the maps for the real program: built on its own as one
// script (see e2e/map.e2e.ts) and run in a window of the program through the
// driver, it shows the map canvas in each shape, or the big map, fed by that
// window's live feed, over the page. The route it edits is kept in browser
// storage as the overlay keeps it. It records which map files were fetched.

import { useState, useSyncExternalStore } from 'react'
import { createRoot, type Root } from 'react-dom/client'
import { BigMap } from '../../map/BigMap'
import type { MapParty, MapPerson } from '../../map/draw'
import { MapCanvas } from '../../map/MapCanvas'
import { readWaypoints, writeWaypoints, type Route } from '../../map/model'
import type { Msg } from '../../stores/live'
import { liveStore } from '../../stores/liveStore'

declare global {
  interface Window {
    __mapProbe?: { mount(mode: 'minimaps' | 'bigmap'): void; unmount(): void; fetched: string[] }
  }
}

const fetched: string[] = []
const realFetch = window.fetch.bind(window)
window.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
  fetched.push(typeof input === 'string' ? input : input instanceof URL ? input.pathname : input.url)
  return realFetch(input, init)
}

function useMapInputs() {
  const live = useSyncExternalStore(liveStore.subscribe, liveStore.get)
  const partyMsg = live.party
  const mates = Object.values(live.mates) as unknown as MapPerson[]
  const party: MapParty | null = partyMsg
    ? {
        route: (partyMsg.route as Route) ?? [],
        next: 0,
        mates: mates.map((m) => ({ ...m, leader: m.steamId === partyMsg.leader })),
      }
    : null
  const inParty = new Set(mates.map((m) => m.steamId))
  const friends = (Object.values(live.friends) as unknown as MapPerson[]).filter((f) => !inParty.has(f.steamId))
  const clan = Object.values(live.clanmates) as unknown as MapPerson[]
  const aiZones = ((live.aiZones as Msg | null)?.zones ?? []) as { nx: number; ny: number; radiusM: number; name: string }[]
  return { me: live.me as never, friends, party, clan, aiZones }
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
  mount(mode) {
    this.unmount()
    host = document.createElement('div')
    host.id = 'map-probe'
    host.style.cssText = 'position:fixed;inset:0;z-index:9999;background:#0b1612'
    document.body.append(host)
    root = createRoot(host)
    root.render(mode === 'bigmap' ? <Big /> : <Minimaps />)
  },
  unmount() {
    root?.unmount()
    host?.remove()
    root = null
    host = null
  },
}
