// The compass-arc preset: the map under an arc of the heading, the meters round it.

import { Icon } from '../../lib/icons'
import { cn } from '../../ui/cn'
import { Collapse } from '../../ui/collapse'
import type { HudPresetsProps } from '../HudPresets'
import { BleedChip, Chip, CompassFrame, HeadingChip, PlayersChip, Row, Title, VoiceChip } from '../presetParts'
import { vitalItems } from '../vitals'

function arcPath(cx: number, cy: number, r: number, from: number, to: number): string {
  const at = (deg: number) => {
    const a = (deg * Math.PI) / 180
    return `${cx + r * Math.sin(a)} ${cy - r * Math.cos(a)}`
  }
  return `M ${at(from)} A ${r} ${r} 0 0 1 ${at(to)}`
}

export function CompassArc(p: HudPresetsProps) {
  const items = vitalItems(p.me)
  const info = p.info ?? true
  const c = 176
  return (
    <div role="group" aria-label="HUD la bàn gọn" className="relative" style={{ width: 352 }}>
      <div className="relative" style={{ width: 352, height: 352 }}>
        <CompassFrame {...p} style={{ left: 46, top: 46 }} />
        <svg aria-hidden width={352} height={352} className="pointer-events-none absolute inset-0 overflow-visible">
          {items.map((item, i) => {
            const d = arcPath(c, c, 142, i * 72 - 28, i * 72 + 28)
            return (
              <g key={item.key} strokeLinecap="round" fill="none">
                <path d={d} stroke="rgb(15 29 24 / 0.85)" strokeWidth={9} />
                <path d={d} stroke="var(--color-line-2)" strokeWidth={5} />
                <path
                  d={d}
                  stroke={item.color}
                  strokeWidth={5}
                  pathLength={1}
                  strokeDasharray={`${item.p} 1`}
                  className={cn(item.warn && 'hud-pulse')}
                  style={{ transition: 'stroke-dasharray 700ms' }}
                />
              </g>
            )
          })}
        </svg>
        {items.map((item, i) => {
          const a = (i * 72 * Math.PI) / 180
          return (
            <div
              key={item.key}
              role="meter"
              aria-label={item.label}
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={Math.round(item.p * 100)}
              className="absolute -translate-1/2"
              style={{ left: c + 164 * Math.sin(a), top: c - 164 * Math.cos(a) }}
            >
              <Chip>
                <Icon name={item.icon} size={11} style={{ color: item.color }} />
                <span className="tnum">{Math.round(item.p * 100)}%</span>
              </Chip>
            </div>
          )
        })}
      </div>
      <Collapse open={info}>
        <div className="-mt-1 flex flex-col items-center gap-1.5 text-center">
          <Title me={p.me} />
          <Row>
            <PlayersChip online={p.online} />
            <HeadingChip yaw={p.me.pos?.yaw ?? 0} />
          </Row>
          <Row>
            <BleedChip injury={p.me.injury} />
            <VoiceChip voice={p.voice} talking={p.talking} ptt={p.ptt} />
          </Row>
        </div>
      </Collapse>
    </div>
  )
}
