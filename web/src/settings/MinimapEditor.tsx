// The minimap's look: shape, the player's marker, which layers it draws, and
// its size, zoom and marker size.

import type { CSSProperties, ReactNode } from 'react'
import type { MinimapSettings } from '../ipc/types'
import type { IconName } from '../lib/icons'
import { stepToZoom, zoomLabel, zoomToStep } from '../lib/zoom'
import { SettingRow } from '../ui/collapse'
import { SliderField } from '../ui/slider'
import { Kicker, LayerToggle, OptionTile, ResetDefaultsButton, pick, sameKeys, useOverlayDefaults } from './parts'
import { formatNumber } from '../lib/number'

export const minimapShapes = [
  { value: 'square', label: 'Vuông' },
  { value: 'round', label: 'Tròn' },
  { value: 'hex', label: 'Lục giác' },
  { value: 'compass', label: 'La bàn' },
] as const

export const markerKinds = [
  {
    value: 'arrow',
    label: 'Mũi tên',
    drawing: (
      <path
        d="M11.1 4.9Q12 3 12.9 4.9L19.3 19.4Q20.1 21.3 18.3 20.3L13 17.1Q12 16.5 11 17.1L5.7 20.3Q3.9 21.3 4.7 19.4Z"
        fill="#f6f0da"
        stroke="#0f1d18"
        strokeWidth={2.2}
        strokeLinejoin="round"
      />
    ),
  },
  {
    value: 'dot',
    label: 'Chấm',
    drawing: (
      <>
        <circle cx={12} cy={15} r={5} fill="#d9bb72" stroke="#0f1d18" strokeWidth={1.6} />
        <path d="M12 3 15 8.5 12 7 9 8.5Z" fill="#efe6c6" stroke="#0f1d18" strokeWidth={1.1} />
      </>
    ),
  },
  {
    value: 'triangle',
    label: 'Tam giác',
    drawing: (
      <path d="M10.8 5Q12 3 13.2 5L19.6 17.6Q20.6 20 18 20H6Q3.4 20 4.4 17.6Z" fill="#d9bb72" stroke="#0f1d18" strokeWidth={2.2} />
    ),
  },
] as const

type LayerKey = 'friends' | 'party' | 'clan' | 'aiZones' | 'zones' | 'border'

export const minimapLayers: readonly { key: LayerKey; icon: IconName; color: string; label: string }[] = [
  { key: 'friends', icon: 'users', color: 'var(--color-teal-hi)', label: 'Bạn bè' },
  { key: 'party', icon: 'flag', color: '#a6d672', label: 'Party' },
  { key: 'clan', icon: 'shield', color: '#b9a2f5', label: 'Clan' },
  { key: 'aiZones', icon: 'paw', color: '#e8604f', label: 'Vùng AI' },
  { key: 'zones', icon: 'layers', color: '#ffa91f', label: 'Vùng' },
  { key: 'border', icon: 'maximize', color: 'var(--color-bone)', label: 'Viền' },
]

/** What the reset puts back: the look, not whether the block shows or where it sits. */
export const minimapResetKeys = ['style', 'size', 'zoom', 'dotSize', 'marker', 'friends', 'party', 'clan', 'aiZones', 'zones', 'border'] as const

const MAP_CROP: CSSProperties = {
  backgroundImage: 'url(/map/gateway-1024.webp)',
  backgroundSize: '260%',
  backgroundPosition: '55% 45%',
}
const HEX_CLIP = 'polygon(50% 0, 100% 25%, 100% 75%, 50% 100%, 0 75%, 0 25%)'

function ShapePreview({ shape }: { shape: string }) {
  if (shape === 'compass') {
    return (
      <span className="relative flex size-14 items-center justify-center rounded-full border-[3px] border-line-2">
        <span className="size-11 rounded-full" style={MAP_CROP} />
        <span className="absolute -top-1 text-[9px] font-bold text-amber">N</span>
      </span>
    )
  }
  const shapeStyle: CSSProperties = shape === 'hex' ? { clipPath: HEX_CLIP } : {}
  return <span className={shape === 'round' ? 'size-12 rounded-full' : 'size-12 rounded-[8px]'} style={{ ...MAP_CROP, ...shapeStyle }} />
}

function MarkerPreview({ drawing }: { drawing: ReactNode }) {
  return (
    <span className="flex size-full items-center justify-center" style={MAP_CROP}>
      <svg
        viewBox="0 0 24 24"
        width={30}
        height={30}
        aria-hidden="true"
        style={{ filter: 'drop-shadow(0 0 3px rgb(239 230 198 / 0.55)) drop-shadow(0 1px 1.5px rgb(0 0 0 / 0.7))' }}
      >
        {drawing}
      </svg>
    </span>
  )
}

export interface MinimapEditorProps {
  m: MinimapSettings
  /** Merges a partial record into the minimap settings. */
  setM: (partial: Partial<MinimapSettings>) => void
}

export function MinimapEditor({ m, setM }: MinimapEditorProps) {
  const defaults = useOverlayDefaults()
  const atDefaults = defaults === null || sameKeys(m, defaults.minimap, minimapResetKeys)
  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap gap-5">
        <div className="min-w-0">
          <Kicker>Kiểu</Kicker>
          <div className="flex flex-wrap gap-2">
            {minimapShapes.map((s) => (
              <OptionTile key={s.value} label={s.label} active={m.style === s.value} onClick={() => setM({ style: s.value })} preview={<ShapePreview shape={s.value} />} />
            ))}
          </div>
        </div>
        <div>
          <Kicker>Chấm vị trí của bạn</Kicker>
          <div className="flex flex-wrap gap-2">
            {markerKinds.map((k) => (
              <OptionTile key={k.value} label={k.label} active={m.marker === k.value} onClick={() => setM({ marker: k.value })} preview={<MarkerPreview drawing={k.drawing} />} />
            ))}
          </div>
        </div>
        <div>
          <Kicker>Trên bản đồ</Kicker>
          <div className="grid grid-cols-4 gap-2">
            {minimapLayers.map((l) => (
              <LayerToggle key={l.key} on={m[l.key]} icon={l.icon} color={l.color} label={l.label} onClick={() => setM({ [l.key]: !m[l.key] })} />
            ))}
          </div>
        </div>
      </div>
      <div className="divide-y divide-line">
        <SettingRow label="Kích thước">
          <SliderField label="Kích thước minimap" value={m.size} min={120} max={360} step={10} format={(v) => `${v}px`} onChange={(size) => setM({ size })} />
        </SettingRow>
        <SettingRow label="Thu phóng">
          <SliderField
            label="Thu phóng minimap"
            value={zoomToStep(m.zoom)}
            min={0}
            max={5}
            step={0.25}
            marks={[1, 2, 3, 4]}
            format={(p) => zoomLabel(stepToZoom(p))}
            onChange={(p) => setM({ zoom: stepToZoom(p) })}
          />
        </SettingRow>
        <SettingRow label="Cỡ chấm">
          <SliderField
            label="Kích thước chấm của bạn"
            value={m.dotSize}
            min={0.5}
            max={1.5}
            step={0.05}
            format={(v) => `×${formatNumber(v, 2, 2)}`}
            onChange={(dotSize) => setM({ dotSize })}
          />
        </SettingRow>
      </div>
      <div className="flex justify-end">
        <ResetDefaultsButton disabled={atDefaults} onClick={() => defaults && setM(pick(defaults.minimap, minimapResetKeys))} />
      </div>
    </div>
  )
}
