// The "numbers" attach style: percentages written onto the game's own meters, and hexagon tiles
// for health, bone and voice beside them. Static markup, placed like the game places its HUD.

import { useId, type CSSProperties, type ReactNode } from 'react'
import { Icon, type IconName } from '../lib/icons'
import { hexHeight, hexPoints, innerStyle, REF_H, REF_W, spotStyle, useHudScale } from './geometry'
import { boneBroken, percentOf, type PlayerLike } from './vitals'

export interface HudAttachProps {
  me: PlayerLike
  voice: boolean
  talking: boolean
  muted: boolean
  deafened: boolean
}

const textStyle: CSSProperties = {
  color: '#f4fdff',
  WebkitTextStroke: '2px rgb(6 26 30 / 0.95)',
  paintOrder: 'stroke fill',
  fontWeight: 800,
  lineHeight: 1,
}

/** The game's meters that get a percentage: centre, hexagon width, font size and text shift. */
export const attachMeters = [
  { key: 'stamina', x: 1737, y: 959, w: 115, font: 13, dx: 0, dy: 26 },
  { key: 'hunger', x: 1796, y: 877, w: 78, font: 11, dx: 4, dy: 6 },
  { key: 'thirst', x: 1836, y: 949, w: 78, font: 11, dx: 0, dy: 10 },
] as const

const NUTRIENTS = [
  { key: 'carbs', x: 1836, y: 821 },
  { key: 'protein', x: 1892, y: 822 },
  { key: 'lipids', x: 1864, y: 870 },
] as const

export const TILE_SPOTS: readonly [number, number][] = [
  [1808, 772],
  [1864, 772],
  [1836, 723],
  [1892, 723],
]
const TILE_W = 53

/** An element of the game HUD, laid out at reference size and scaled with the game's interface. */
function OnHud({ x, y, w, s, label, children }: { x: number; y: number; w: number; s: number; label?: string; children: ReactNode }) {
  const h = hexHeight(w)
  return (
    <div style={spotStyle(x, y, w, h, s)} role={label ? 'img' : undefined} aria-label={label}>
      <div className="relative" style={innerStyle(w, h, s)}>
        {children}
      </div>
    </div>
  )
}

const CYAN = 'rgb(92 224 236)'
const RED = 'rgb(255 130 120)'

interface TileLook {
  glow: string
  fill: string
  /** 0..1 filled from the bottom; 1 for a plain tile. */
  level: number
}

function Tile({ look, icon, iconSize, text }: { look: TileLook; icon: IconName; iconSize: number; text?: string }) {
  const id = useId()
  const h = hexHeight(TILE_W)
  const points = hexPoints(TILE_W, h)
  return (
    <>
      <svg width={TILE_W} height={h} className="absolute inset-0 overflow-visible" style={{ filter: `drop-shadow(0 0 3px ${look.glow === CYAN ? 'rgb(92 224 236 / 0.65)' : look.glow})` }} aria-hidden>
        <clipPath id={id}>
          <polygon points={points} />
        </clipPath>
        <polygon points={points} fill="rgb(8 34 40 / 0.55)" />
        <rect x={0} y={h * (1 - look.level)} width={TILE_W} height={h * look.level} fill={look.fill} clipPath={`url(#${id})`} />
        <polygon points={points} fill="none" stroke={look.glow} strokeWidth={1.6} />
      </svg>
      <div className="absolute inset-0 flex flex-col items-center justify-center gap-0.5">
        <Icon name={icon} size={iconSize} color="white" strokeWidth={2.3} style={{ filter: 'drop-shadow(0 1px 1px rgb(0 0 0 / 0.8))' }} />
        {text && (
          <span className="tnum" style={{ ...textStyle, fontSize: 10 }}>
            {text}
          </span>
        )}
      </div>
    </>
  )
}

export function HudAttach({ me, voice, talking, muted, deafened }: HudAttachProps) {
  const s = useHudScale()
  const nutrients = me.vitals?.nutrients as Record<string, unknown> | undefined
  const broken = boneBroken(me)
  const silenced = muted || deafened
  const micOn = talking && !silenced

  const tiles: { key: string; label: string; look: TileLook; icon: IconName; iconSize: number; text?: string }[] = [
    {
      key: 'health',
      label: `health ${percentOf(me.vitals?.health)}%`,
      look: { glow: CYAN, fill: 'rgb(165 236 246 / 0.6)', level: percentOf(me.vitals?.health) / 100 },
      icon: 'heart',
      iconSize: 16,
      text: `${percentOf(me.vitals?.health)}%`,
    },
    {
      key: 'bone',
      label: `bone ${percentOf(me.vitals?.bone)}%${broken ? ' gãy xương' : ''}`,
      look: { glow: broken ? RED : CYAN, fill: broken ? 'rgb(232 84 72 / 0.72)' : 'rgb(165 236 246 / 0.6)', level: percentOf(me.vitals?.bone) / 100 },
      icon: 'bone',
      iconSize: 16,
      text: `${percentOf(me.vitals?.bone)}%`,
    },
  ]
  if (voice) {
    tiles.push(
      {
        key: 'mic',
        label: silenced ? 'Mic tắt' : talking ? 'Đang nói' : 'Mic',
        look: micOn
          ? { glow: 'rgb(150 245 180)', fill: 'rgb(46 170 100 / 0.8)', level: 1 }
          : silenced
            ? { glow: RED, fill: 'rgb(120 30 30 / 0.6)', level: 1 }
            : { glow: CYAN, fill: 'transparent', level: 0 },
        icon: silenced ? 'micOff' : 'mic',
        iconSize: 18,
      },
      {
        key: 'speaker',
        label: deafened ? 'Loa tắt' : 'Loa',
        look: deafened ? { glow: RED, fill: 'rgb(120 30 30 / 0.6)', level: 1 } : { glow: CYAN, fill: 'transparent', level: 0 },
        icon: deafened ? 'speakerOff' : 'speaker',
        iconSize: 18,
      },
    )
  }

  return (
    <div role="group" aria-label="Chỉ số gắn HUD game" className="pointer-events-none absolute inset-0 overflow-hidden font-display select-none" data-slot="hud-attach">
      {attachMeters.map((m) => {
        const pct = percentOf(me.vitals?.[m.key])
        return (
          <OnHud key={m.key} x={m.x} y={m.y} w={m.w} s={s} label={`${m.key} ${pct}%`}>
            <span className="tnum absolute inset-0 flex items-center justify-center" style={{ ...textStyle, fontSize: m.font, translate: `${m.dx}px ${m.dy}px` }}>
              {pct}%
            </span>
          </OnHud>
        )
      })}
      {nutrients &&
        NUTRIENTS.map((n) => (
          <OnHud key={n.key} x={n.x} y={n.y} w={TILE_W} s={s} label={`${n.key} ${percentOf(nutrients[n.key])}%`}>
            <span className="tnum absolute inset-x-0 bottom-1.5 text-center" style={{ ...textStyle, fontSize: 9.5 }}>
              {percentOf(nutrients[n.key])}%
            </span>
          </OnHud>
        ))}
      {tiles.map((t, i) => (
        <OnHud key={t.key} x={TILE_SPOTS[i][0]} y={TILE_SPOTS[i][1]} w={TILE_W} s={s} label={t.label}>
          <Tile look={t.look} icon={t.icon} iconSize={t.iconSize} text={t.text} />
        </OnHud>
      ))}
      <div
        className="absolute flex items-baseline gap-1.5"
        style={{ right: (REF_W - 1697) * s, bottom: (REF_H - 1049) * s, transform: `scale(${s})`, transformOrigin: '100% 100%' }}
      >
        <span style={{ ...textStyle, fontSize: 11, fontWeight: 700, letterSpacing: '0.08em', color: 'rgb(200 245 250)', WebkitTextStroke: '3px rgb(6 26 30 / 0.9)' }}>SIZE</span>
        <span className="tnum" style={{ ...textStyle, fontSize: 15, WebkitTextStroke: '3px rgb(6 26 30 / 0.9)' }}>
          {Math.round((me.dino?.growth ?? 0) * 100)}%
        </span>
      </div>
    </div>
  )
}
