// The damage numbers' look: whether they show, damage taken, size, outline,
// how long they stay, how high they start, their colours, with a live preview.

import { useEffect, useRef } from 'react'
import type { DamageColors, DamageSettings } from '../ipc/types'
import { DamageCanvas, type DamageCanvasHandle } from '../hud/DamageCanvas'
import type { DamageKind } from '../hud/damage'
import { Button } from '../ui/button'
import { Collapse, SettingRow } from '../ui/collapse'
import { ColorPicker } from '../ui/colorPicker'
import { SliderField } from '../ui/slider'
import { Switch } from '../ui/switch'
import { sameContent } from '../lib/same'
import { ResetDefaultsButton, percentText, useOverlayDefaults } from './parts'
import { formatNumber } from '../lib/number'

export const damageColorSlots: readonly { key: keyof DamageColors; label: string }[] = [
  { key: 'normal', label: 'Thường' },
  { key: 'crit', label: 'Chí mạng' },
  { key: 'bone', label: 'Rạn xương' },
  { key: 'fracture', label: 'Gãy xương' },
  { key: 'incoming', label: 'Bị đánh (số -)' },
]

export const damageSamples: readonly { kind: DamageKind; label: string; amount: number }[] = [
  { kind: 'normal', label: 'Thường', amount: 187 },
  { kind: 'crit', label: 'Chí mạng', amount: 342 },
  { kind: 'bone', label: 'Rạn xương', amount: 265 },
  { kind: 'fracture', label: 'Gãy xương', amount: 410 },
  { kind: 'incoming', label: 'Bị đánh', amount: 96 },
  { kind: 'bleed', label: 'Chảy máu', amount: 12 },
  { kind: 'incoming', label: 'Đói', amount: 0.3 },
]

/** How long after a change of the look the preview shows a sample. */
export const PREVIEW_SPAWN_MS = 120

/** "1,5 s" for 1.5. */
export const durationText = (v: number) => `${formatNumber(v, 1, 1)} s`

/** The start height: "Giữa tâm" at 0, "↑ 48 px" above, "↓ 40 px" below. */
export function offsetText(v: number): string {
  if (v === 0) return 'Giữa tâm'
  return v > 0 ? `↑ ${v} px` : `↓ ${-v} px`
}

const round1 = (v: number) => Math.round(v * 10) / 10

export interface DamageEditorProps {
  d: DamageSettings
  /** Merges a partial record into the damage-number settings. */
  setD: (partial: Partial<DamageSettings>) => void
}

export function DamageEditor({ d, setD }: DamageEditorProps) {
  const defaults = useOverlayDefaults()
  const atDefaults = defaults === null || sameContent({ ...d, enabled: true }, { ...defaults.damageNumbers, enabled: true })
  const handle = useRef<DamageCanvasHandle | null>(null)

  // Each change of the look floats a sample shortly after; a newer change
  // within that time replaces the pending one. Nothing floats at first render.
  const first = useRef(true)
  useEffect(() => {
    if (first.current) {
      first.current = false
      return
    }
    const timer = setTimeout(() => handle.current?.spawn(187, 'normal'), PREVIEW_SPAWN_MS)
    return () => clearTimeout(timer)
  }, [d.scale, d.outline, d.duration, d.offset])

  return (
    <div className="flex flex-col">
      <SettingRow label="Hiện số sát thương" hint="Số nổi trên tâm màn hình khi bạn gây sát thương">
        <Switch label="Số sát thương" checked={d.enabled} onCheckedChange={(enabled) => setD({ enabled })} />
      </SettingRow>
      <Collapse open={d.enabled}>
        <div className="flex flex-col divide-y divide-line">
          <SettingRow label="Sát thương nhận vào" hint="Số đỏ có dấu - khi bạn bị đánh">
            <Switch checked={d.incoming} onCheckedChange={(incoming) => setD({ incoming })} />
          </SettingRow>
          <SettingRow label="Cỡ chữ">
            <SliderField label="Cỡ số sát thương" value={d.scale} min={0.7} max={2} step={0.1} marks={[1, 1.5]} format={percentText} onChange={(v) => setD({ scale: round1(v) })} />
          </SettingRow>
          <SettingRow label="Viền tối" hint="Dễ đọc trên nền sáng">
            <Switch label="Viền tối số sát thương" checked={d.outline} onCheckedChange={(outline) => setD({ outline })} />
          </SettingRow>
          <SettingRow label="Thời gian hiện">
            <SliderField
              label="Thời gian hiện số sát thương"
              value={d.duration}
              min={0.6}
              max={2}
              step={0.1}
              marks={[1, 1.5]}
              format={durationText}
              onChange={(v) => setD({ duration: round1(v) })}
            />
          </SettingRow>
          <SettingRow label="Vị trí dọc" hint="So với tâm màn hình">
            <SliderField label="Vị trí dọc số sát thương" value={d.offset} min={-200} max={300} step={10} marks={[0, 48]} format={offsetText} onChange={(offset) => setD({ offset })} />
          </SettingRow>
          <div className="py-3">
            <div className="mb-2 text-sm font-medium">Màu chữ</div>
            <div className="grid grid-cols-2 gap-2">
              {damageColorSlots.map((slot, i) => (
                <div key={slot.key} className={i === damageColorSlots.length - 1 ? 'col-span-2' : undefined}>
                  <div className="mb-1 text-xs text-mute">{slot.label}</div>
                  <ColorPicker label={`Màu ${slot.label}`} value={d.colors[slot.key]} onChange={(c) => setD({ colors: { ...d.colors, [slot.key]: c } })} />
                </div>
              ))}
            </div>
          </div>
          <div className="flex flex-col gap-2 py-3">
            <div className="relative h-56 overflow-hidden rounded-[12px]" style={{ background: '#16261f' }}>
              <DamageCanvas opts={d} preview ref={handle} class="absolute inset-0 size-full" />
              <span className="pill absolute top-2 left-2 border-0 bg-black/35 text-bone">Xem trước</span>
            </div>
            <div className="flex flex-wrap items-center gap-1.5">
              {damageSamples.map((s) => (
                <Button key={s.label} size="sm" onClick={() => handle.current?.spawn(s.amount, s.kind)}>
                  {s.label}
                </Button>
              ))}
              <span className="flex-1" />
              <ResetDefaultsButton disabled={atDefaults} onClick={() => defaults && setD({ ...defaults.damageNumbers, enabled: d.enabled })} />
            </div>
          </div>
        </div>
      </Collapse>
    </div>
  )
}
