// The HUD presets and attach styles over a stand-in game picture, one per page (?kind=...), for
// the preview images and for looking at them in a real engine. The attach styles fill the
// window, with the game's own meters drawn as plain hexagons where the game has them.
import { useEffect } from 'react'
import { createRoot } from 'react-dom/client'
import '../../index.css'
import '../../fonts'
import contract from '../../ipc/contract.json'
import { mapData } from '../../map/model'
import { hexHeight, hexPoints, spotStyle, useHudScale } from '../../hud/geometry'
import { HexHud } from '../../hud/HexHud'
import { HudAttach } from '../../hud/HudAttach'
import { HudPresets, presetKinds, type PresetKind } from '../../hud/HudPresets'
import { sampleFriend, samplePlayer } from '../../hud/vitals'

export const THUMB_W = 480
export const THUMB_H = 270
/** Ground beyond the game HUD's corner, right and below: room for a 16:9 picture centred on the HUD. */
const GROUND = { right: 200, bottom: 48 }

const kind = new URLSearchParams(location.search).get('kind') ?? 'compass'
const page = window as unknown as { kitReady: boolean; loaded(): boolean }

const me = {
  ...samplePlayer,
  vitals: { ...samplePlayer.vitals, blood: [830, 1000], nutrients: { carbs: [64, 100], protein: [38, 100], lipids: [81, 100] } },
}

const GAME_PICTURE = [
  'radial-gradient(ellipse 60% 40% at 30% 35%, rgb(214 196 150 / 0.35), transparent)',
  'radial-gradient(ellipse 50% 30% at 75% 80%, rgb(30 52 38 / 0.8), transparent)',
  'linear-gradient(180deg, #7d9486 0%, #4f6b58 42%, #314a37 70%, #223326 100%)',
].join(', ')

/** Where the game draws its own meters, as plain outlined hexagons. */
const GAME_METERS: [number, number, number][] = [
  [1737, 959, 115],
  [1796.6, 878.5, 78],
  [1836.5, 949, 78],
  [1691.8, 1037.4, 60],
  [1680.7, 889.3, 56],
  [1865.1, 774.3, 53],
  [1646.5, 940, 60],
  [1780.5, 1034.3, 53],
  [1837.1, 822.8, 53],
  [1893.1, 822.8, 53],
  [1865.1, 871.3, 53],
  [1808, 772, 53],
  [1836, 723, 53],
  [1892, 723, 53],
]

/** The faces the HUD draws in, loaded before anything is measured or shot. */
async function fontsIn() {
  const faces = ['800 28px "Bricolage Grotesque"', '700 13px "Bricolage Grotesque"', '600 12px "Be Vietnam Pro"', '700 12px "Be Vietnam Pro"', '500 12px "Be Vietnam Pro"']
  await Promise.all(faces.map((f) => document.fonts.load(f, 'Tyrannosaurus Máu 82%')))
  await document.fonts.ready
}

function GameHud() {
  const s = useHudScale()
  return (
    <>
      {GAME_METERS.map(([x, y, w]) => {
        const h = hexHeight(w)
        return (
          <svg key={`${x},${y}`} data-slot="game-meter" style={spotStyle(x, y, w, h, s)} viewBox={`0 0 ${w} ${h}`}>
            <polygon points={hexPoints(w, h)} fill="rgb(20 24 22 / 0.55)" stroke="rgb(230 230 220 / 0.7)" strokeWidth={2} />
          </svg>
        )
      })}
    </>
  )
}

function Attached() {
  const s = useHudScale()
  useEffect(() => {
    fontsIn().then(() => (page.kitReady = true))
  }, [])
  return (
    <div style={{ position: 'fixed', inset: 0, background: GAME_PICTURE }}>
      {/* The game's corner a little in from the page's, so that a picture framed on the HUD has ground on every side. */}
      <div style={{ position: 'absolute', left: 0, top: 0, right: GROUND.right, bottom: GROUND.bottom }}>
        <GameHud />
        {kind === 'hex' ? (
          <HexHud me={me} scale={s} voice talking={false} muted={false} paused={false} />
        ) : (
          <HudAttach me={me} voice talking={false} muted={false} deafened={false} />
        )}
      </div>
    </div>
  )
}

function Preset() {
  // Fitted once the web fonts have set the texts' widths.
  useEffect(() => {
    fontsIn().then(() => requestAnimationFrame(() => {
      fit()
      page.kitReady = true
    }))
  }, [])
  return (
    <div id="thumb" style={{ position: 'relative', width: THUMB_W, height: THUMB_H, overflow: 'hidden', background: GAME_PICTURE }}>
      <div id="fit" style={{ position: 'absolute', left: 0, top: 0, transformOrigin: '0 0' }}>
        <HudPresets kind={kind as PresetKind} me={me} friends={[sampleFriend]} online={64} voice talking={false} ptt={contract.settingsDefaults.hotkeys.ptt} />
      </div>
    </div>
  )
}

/** Scales the preset, side column included, to fit the frame with a margin, and centres it. */
function fit() {
  const box = document.getElementById('fit')
  if (!box) return
  let [left, top, right, bottom] = [Infinity, Infinity, -Infinity, -Infinity]
  for (const el of box.querySelectorAll('*')) {
    const r = el.getBoundingClientRect()
    if (r.width === 0 || r.height === 0) continue
    left = Math.min(left, r.left)
    top = Math.min(top, r.top)
    right = Math.max(right, r.right)
    bottom = Math.max(bottom, r.bottom)
  }
  const margin = 14
  const k = Math.min((THUMB_W - 2 * margin) / (right - left), (THUMB_H - 2 * margin) / (bottom - top), 1.2)
  const x = (THUMB_W - (right - left) * k) / 2 - left * k
  const y = (THUMB_H - (bottom - top) * k) / 2 - top * k
  box.style.transform = `translate(${x}px, ${y}px) scale(${k})`
}

const isPreset = (presetKinds as readonly string[]).includes(kind)
page.loaded = () => !isPreset || (mapData.water.length >= 2 && mapData.labels.length > 0)
createRoot(document.getElementById('root')!).render(isPreset ? <Preset /> : <Attached />)
