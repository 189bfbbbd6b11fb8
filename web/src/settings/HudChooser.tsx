// The HUD's layout: one of the ready-made combined presets, or the custom
// layout with separate minimap and stats blocks.

import type { ReactNode } from 'react'
import type { HudScales } from '../ipc/types'
import { Icon } from '../lib/icons'
import { cn } from '../ui/cn'
import { SettingRow } from '../ui/collapse'
import { Segmented } from '../ui/segmented'
import { Slider } from '../ui/slider'
import { Switch } from '../ui/switch'
import { percentText } from './parts'

export type HudPresetId = keyof HudScales

export interface HudPreset {
  id: HudPresetId
  name: string
  hint: string
  /** The preset has a side that can swap. */
  flip: boolean
  /** The preset shows an information strip that can be hidden. */
  info: boolean
  group: number
}

export const hudPresets: readonly HudPreset[] = [
  { id: 'compass', name: 'La bàn', hint: 'Map tròn, vòng chỉ số bên cạnh', flip: true, info: false, group: 0 },
  { id: 'compassArc', name: 'La bàn gọn', hint: 'Cung chỉ số ôm quanh vòng la bàn', flip: false, info: true, group: 0 },
  { id: 'bars', name: 'Bảng thanh', hint: 'Map vuông, 5 thanh bên cạnh', flip: true, info: false, group: 0 },
  { id: 'arcRings', name: 'La bàn vòng cung', hint: 'Vòng chỉ số xếp cung dưới map', flip: true, info: true, group: 0 },
]

export const hudPresetGroups = [{ title: 'Gộp map + chỉ số', hint: 'Một khối, kéo đặt tuỳ ý' }] as const

export interface HudChooserProps {
  mode: string
  onMode: (mode: 'preset' | 'custom') => void
  preset: string
  onPreset: (id: HudPresetId) => void
  scales: HudScales
  onScale: (preset: HudPresetId, scale: number) => void
  autoSide: boolean
  onAutoSide: (on: boolean) => void
  hideInfo: boolean
  onHideInfo: (on: boolean) => void
  /** What custom mode shows. */
  custom?: ReactNode
  /** A row under the chosen preset's settings. */
  place?: ReactNode
}

export function HudChooser(props: HudChooserProps) {
  const { mode, onMode, preset, onPreset, custom } = props
  const chosen = hudPresets.find((p) => p.id === preset)
  return (
    <div className="flex flex-col gap-4">
      <Segmented
        label="Kiểu HUD"
        value={mode === 'preset' ? 'preset' : 'custom'}
        options={[
          { value: 'preset', label: 'Mẫu có sẵn' },
          { value: 'custom', label: 'Tùy chỉnh' },
        ]}
        onValueChange={onMode}
        className="max-w-sm"
      />
      {mode === 'preset' ? (
        <div role="radiogroup" aria-label="Mẫu HUD" className="flex flex-col gap-4">
          {hudPresetGroups.map((group, g) => (
            <div key={group.title} className="flex flex-col gap-3">
              <div>
                <div className="kicker">{group.title}</div>
                <div className="text-xs text-mute">{group.hint}</div>
              </div>
              <div className="grid grid-cols-2 gap-3">
                {hudPresets
                  .filter((p) => p.group === g)
                  .map((p, i) => (
                    <PresetCard key={p.id} preset={p} n={i + 1} chosen={p.id === preset} onPick={() => onPreset(p.id)} />
                  ))}
              </div>
              {chosen?.group === g && <PresetSettings {...props} chosen={chosen} />}
            </div>
          ))}
        </div>
      ) : (
        custom
      )}
    </div>
  )
}

function PresetCard({ preset, n, chosen, onPick }: { preset: HudPreset; n: number; chosen: boolean; onPick: () => void }) {
  return (
    <button
      type="button"
      role="radio"
      aria-checked={chosen}
      aria-label={preset.name}
      onClick={onPick}
      className={cn(
        'flex flex-col gap-2 rounded-[14px] border-2 bg-panel-2 p-2 text-left transition-colors',
        chosen ? 'border-amber' : 'border-transparent hover:border-line-2',
      )}
    >
      <span className="relative block aspect-video overflow-hidden rounded-[10px] bg-black/30">
        <img src={`/hud-thumbs/${preset.id}.webp`} alt="" draggable={false} className="size-full object-cover" />
        <span
          className={cn(
            'absolute top-1.5 left-1.5 flex size-6 items-center justify-center rounded-full text-xs font-bold',
            chosen ? 'bg-amber text-ink' : 'bg-black/55 text-bone',
          )}
        >
          {n}
        </span>
      </span>
      <span className={cn('flex items-center gap-1.5 px-1 text-sm font-semibold', chosen ? 'text-amber' : 'text-bone')}>
        {preset.name}
        {chosen && <Icon name="check" size={15} />}
      </span>
      <span className="px-1 pb-1 text-xs text-mute">{preset.hint}</span>
    </button>
  )
}

function PresetSettings({
  chosen,
  scales,
  onScale,
  autoSide,
  onAutoSide,
  hideInfo,
  onHideInfo,
  place,
}: HudChooserProps & { chosen: HudPreset }) {
  const scale = scales[chosen.id]
  return (
    <div className="divide-y divide-line rounded-[12px] bg-black/15 px-3 py-1.5">
      <SettingRow label="Cỡ" hint={chosen.name}>
        <div className="flex w-72 items-center gap-3">
          <Slider
            aria-label={`Cỡ ${chosen.name}`}
            value={scale}
            min={0.7}
            max={1.5}
            step={0.05}
            marks={[1]}
            format={percentText}
            onValueChange={([v]) => onScale(chosen.id, Math.round(v * 20) / 20)}
          />
          <span className="tnum w-12 shrink-0 text-right text-sm font-semibold">{percentText(scale)}</span>
        </div>
      </SettingRow>
      {chosen.flip && (
        <SettingRow
          label="Tự đổi bên"
          hint={chosen.info && hideInfo ? 'Đang ẩn thông tin nên chưa có gì để đổi bên' : 'Đặt khối ở nửa phải thì chỉ số chuyển sang trái map'}
        >
          <Switch label="Tự đổi bên" checked={autoSide} onCheckedChange={onAutoSide} />
        </SettingRow>
      )}
      {chosen.info && (
        <SettingRow label="Ẩn thông tin" hint="Chỉ còn map và chỉ số, ẩn tên loài, Prime, chip phụ">
          <Switch label="Ẩn thông tin" checked={hideInfo} onCheckedChange={onHideInfo} />
        </SettingRow>
      )}
      {place}
    </div>
  )
}
