// The stats block's look: its own card (bars or compact rings) or laid over
// the game's HUD (numbers or the honeycomb), which items it shows and its size.

import type { ReactNode } from 'react'
import type { StatsSettings } from '../ipc/types'
import { Collapse } from '../ui/collapse'
import { Slider } from '../ui/slider'
import { Kicker, LayerToggle, OptionTile, ResetDefaultsButton, percentText, pick, sameKeys, useOverlayDefaults } from './parts'
import { statItemLooks } from './statItems'

const SAMPLE_COLORS = ['var(--vit-health)', 'var(--vit-stamina)', 'var(--vit-thirst)']

function BarsPreview() {
  return (
    <span className="flex w-16 flex-col gap-1.5">
      {[0.85, 0.63, 0.41].map((f, i) => (
        <span key={i} className="h-1.5 overflow-hidden rounded-full bg-line">
          <span className="block h-full rounded-full" style={{ width: `${f * 100}%`, background: SAMPLE_COLORS[i] }} />
        </span>
      ))}
    </span>
  )
}

function RingsPreview() {
  return (
    <span className="flex gap-1">
      {SAMPLE_COLORS.map((color, i) => (
        <svg key={i} viewBox="0 0 20 20" width={22} height={22} aria-hidden="true" className="-rotate-90">
          <circle cx={10} cy={10} r={7.5} fill="none" stroke="var(--color-line)" strokeWidth={3} />
          <circle cx={10} cy={10} r={7.5} fill="none" stroke={color} strokeWidth={3} strokeLinecap="round" strokeDasharray={47} strokeDashoffset={47 * (0.15 + i * 0.22)} />
        </svg>
      ))}
    </span>
  )
}

const Thumb = ({ src }: { src: string }) => <img src={src} alt="" draggable={false} className="size-full object-cover" />

/** The four looks of the stats: which one is active and what picking it writes. */
export const statsStyles: readonly {
  label: string
  active: (st: StatsSettings) => boolean
  picks: Partial<StatsSettings>
  preview: () => ReactNode
}[] = [
  { label: 'Thanh', active: (st) => !st.attach && st.style === 'bars', picks: { style: 'bars', attach: false }, preview: () => <BarsPreview /> },
  { label: 'Gọn', active: (st) => !st.attach && st.style === 'compact', picks: { style: 'compact', attach: false }, preview: () => <RingsPreview /> },
  { label: 'HUD game', active: (st) => st.attach && st.attachStyle !== 'hex', picks: { attach: true, attachStyle: 'numbers' }, preview: () => <Thumb src="/hud-thumbs/attach.webp" /> },
  { label: 'Tổ ong', active: (st) => st.attach && st.attachStyle === 'hex', picks: { attach: true, attachStyle: 'hex' }, preview: () => <Thumb src="/hud-thumbs/hex.webp" /> },
]

/** What the reset puts back: the card's look, not whether it is laid over the game's HUD. */
export const statsResetKeys = ['style', 'items', 'scale'] as const

export interface StatsEditorProps {
  st: StatsSettings
  /** Merges a partial record into the stats settings. */
  setS: (partial: Partial<StatsSettings>) => void
}

export function StatsEditor({ st, setS }: StatsEditorProps) {
  const defaults = useOverlayDefaults()
  const atDefaults = defaults === null || sameKeys(st, defaults.stats, statsResetKeys)
  return (
    <div className="flex flex-col gap-4">
      <div>
        <Kicker>Kiểu</Kicker>
        <div className="grid grid-cols-4 gap-2">
          {statsStyles.map((s) => (
            <OptionTile key={s.label} label={s.label} active={s.active(st)} onClick={() => setS(s.picks)} preview={s.preview()} />
          ))}
        </div>
      </div>
      {st.attach && (
        <p className="m-0 text-xs text-mute">
          {st.attachStyle === 'hex'
            ? 'Ô lục giác sóng nước đè kín HUD game, hạt bay lên theo từng chỉ số.'
            : 'Số % đè lên ô lục giác của game, thêm ô máu, xương, mic, loa.'}
          {' Cỡ theo HUD game.'}
        </p>
      )}
      <Collapse open={!st.attach}>
        <div className="flex flex-col gap-4">
          <div>
            <Kicker>Bấm để bật / tắt</Kicker>
            <div className="grid grid-cols-4 gap-2">
              {statItemLooks.map((item) => (
                <LayerToggle
                  key={item.key}
                  on={st.items[item.key]}
                  icon={item.icon}
                  color={item.color}
                  label={item.label}
                  onClick={() => setS({ items: { ...st.items, [item.key]: !st.items[item.key] } })}
                />
              ))}
            </div>
          </div>
          <div>
            <Kicker>Cỡ chữ</Kicker>
            <div className="flex items-center gap-3">
              <Slider
                aria-label="Cỡ HUD chỉ số"
                value={st.scale}
                min={0.7}
                max={1.5}
                step={0.05}
                marks={[1]}
                format={percentText}
                onValueChange={([v]) => setS({ scale: Math.round(v * 20) / 20 })}
              />
              <span className="tnum w-12 shrink-0 text-right text-sm font-semibold">{percentText(st.scale)}</span>
            </div>
          </div>
          <div className="flex justify-end">
            <ResetDefaultsButton disabled={atDefaults} onClick={() => defaults && setS(pick(defaults.stats, statsResetKeys))} />
          </div>
        </div>
      </Collapse>
    </div>
  )
}
