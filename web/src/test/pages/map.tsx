// The map canvas in its shapes over the stand-in textures, with a fixed scene: the player, a
// friend, a party led by another player with its route, a clan mate, an AI zone and an own route.
import { useState } from 'react'
import { createRoot } from 'react-dom/client'
import '../../index.css'
import '../../fonts'
import { BigMap } from '../../map/BigMap'
import { MapCanvas } from '../../map/MapCanvas'
import { mapData } from '../../map/model'

const pos = (nx: number, ny: number, yaw = 0) => ({ nx, ny, yaw })

export const scene = {
  friends: [{ steamId: 'f1', name: 'Linh', online: true, pos: pos(0.535, 0.45, 40) }],
  party: {
    route: [{ x: 0.47, y: 0.43 }, { x: 0.45, y: 0.46 }],
    next: 0,
    mates: [
      { steamId: 'p1', name: 'Minh', online: true, leader: true, pos: pos(0.47, 0.39, 200) },
      { steamId: 'p2', name: 'Hà', online: true, pos: pos(0.48, 0.445, 90) },
    ],
  },
  clan: [{ steamId: 'c1', name: 'Tú', online: true, color: '#e58bd5', pos: pos(0.535, 0.39, 0) }],
  aiZones: [{ nx: 0.455, ny: 0.475, radiusM: 250, name: 'Hang Rừng Rậm' }],
  route: [{ x: 0.52, y: 0.4 }, { x: 0.6, y: 0.3 }],
}

type MapPage = { setMe(nx: number, ny: number, yaw: number): void; loaded(): boolean; kitReady: boolean }
const page = window as unknown as MapPage

function Maps() {
  const [me, setMe] = useState({ pos: pos(0.5, 0.42, -30) })
  page.setMe = (nx, ny, yaw) => setMe({ pos: pos(nx, ny, yaw) })
  const common = { me, zoom: 3, zones: true, showFriends: true, ...scene }
  return (
    <div style={{ display: 'flex', gap: 24, padding: 24, flexWrap: 'wrap' }}>
      <div id="square"><MapCanvas {...common} size={240} border /></div>
      <div id="round"><MapCanvas {...common} size={240} round border marker="triangle" /></div>
      <div id="hex"><MapCanvas {...common} size={240} hex border marker="dot" /></div>
      <div id="whole"><MapCanvas {...common} size={300} zoom={1} /></div>
    </div>
  )
}

// ?big: the big map alone, at the size a 1280 x 600 game gives it, with every legend entry.
function Big() {
  const me = { pos: pos(0.5, 0.42, -30), dino: { class: 'Tenontosaurus' } }
  return (
    <div id="big" style={{ padding: 24 }}>
      <BigMap shown me={me} size={480} zones showFriends closeKey="M" next={0} onRoute={() => {}} {...scene} />
    </div>
  )
}

page.loaded = () => mapData.water.length >= 2 && mapData.labels.length > 0
createRoot(document.getElementById('root')!).render(new URLSearchParams(location.search).has('big') ? <Big /> : <Maps />)
page.kitReady = true
