// The bars preset: a square map with the meters as bars beside it.

import { Icon } from '../../lib/icons'
import { MapCanvas } from '../../map/MapCanvas'
import { cn } from '../../ui/cn'
import type { HudPresetsProps } from '../HudPresets'
import { BleedChip, HeadingChip, mapProps, PlayersChip, Row, SideColumn, VoiceChip } from '../presetParts'
import { growthItem, primeText, vitalItems } from '../vitals'

// The shadow that keeps the bars preset legible over the game. The map's frame casts its own box
// shadow: a CSS filter over the map's canvas would be applied again at every frame the window is
// composed. The text beside it lies over nothing that moves, so its filter is painted once.
const BARS_SHADOW = 'drop-shadow(0 1px 1.5px rgb(0 0 0 / 0.9)) drop-shadow(0 0 4px rgb(0 0 0 / 0.45))'
const BARS_BOX_SHADOW = '0 1px 1.5px rgb(0 0 0 / 0.9), 0 0 4px rgb(0 0 0 / 0.45)'

export function Bars(p: HudPresetsProps) {
  const side = p.side ?? 'right'
  const rows = [...vitalItems(p.me).slice(0, 4), growthItem(p.me)]
  return (
    <div role="group" aria-label="HUD bảng thanh" className="relative" style={{ width: 190, height: 190 }}>
      <div className="overflow-hidden rounded-[12px] border border-bone/35" style={{ width: 190, height: 190, boxShadow: BARS_BOX_SHADOW }}>
        <MapCanvas {...mapProps(p)} size={188} zoom={3} zones showFriends className="rounded-[12px]" />
      </div>
      <div className="absolute left-0" style={{ top: 196, filter: BARS_SHADOW }}>
        <PlayersChip online={p.online} />
      </div>
      <SideColumn side={side} gap={10} centre={95}>
        <div className="flex flex-col justify-between" style={{ width: 270, height: 190, filter: BARS_SHADOW }}>
          <div className="text-[13px] font-bold text-amber">{primeText(p.me.dino)}</div>
          <div className="flex flex-col gap-[9px]">
            {rows.map((item) => (
              <div key={item.key} className="flex items-center gap-1.5 text-xs font-semibold text-bone">
                <Icon name={item.icon} size={14} style={{ color: item.color }} />
                <span className="w-[82px] shrink-0 text-left">{item.label}</span>
                <div
                  role="meter"
                  aria-label={item.label}
                  aria-valuemin={0}
                  aria-valuemax={100}
                  aria-valuenow={Math.round(item.p * 100)}
                  className="h-[5px] flex-1 overflow-hidden rounded-full bg-black/45"
                >
                  <div
                    className={cn('h-full rounded-full', item.warn && 'hud-pulse')}
                    style={{ width: `${item.p * 100}%`, background: item.color, transition: 'width 700ms' }}
                  />
                </div>
                <span className="tnum w-9 shrink-0 text-right" style={{ color: item.color }}>
                  {Math.round(item.p * 100)}%
                </span>
              </div>
            ))}
          </div>
          <Row>
            <HeadingChip yaw={p.me.pos?.yaw ?? 0} />
            <BleedChip injury={p.me.injury} />
            <VoiceChip voice={p.voice} talking={p.talking} ptt={p.ptt} />
          </Row>
        </div>
      </SideColumn>
    </div>
  )
}
