// The arc-rings preset: the round map with each meter a ring on an arc round it.

import { Icon } from '../../lib/icons'
import type { HudPresetsProps } from '../HudPresets'
import { BleedChip, Chip, CompassFrame, HeadingChip, PlayersChip, RingMeter, Row, SideColumn, Title, VoiceChip } from '../presetParts'
import { boneBroken, growthItem, percentOf, vitalItems } from '../vitals'

const RING_ANGLES = [260, 220, 180, 140, 100]

export function ArcRings(p: HudPresetsProps) {
  const side = p.side ?? 'right'
  const info = p.info ?? true
  const items = [...vitalItems(p.me).slice(0, 4), growthItem(p.me)]
  const broken = boneBroken(p.me)
  const cx = 192
  const cy = 144
  return (
    <div role="group" aria-label="HUD la bàn vòng cung" className="relative" style={{ width: 384, height: 356 }}>
      <CompassFrame {...p} style={{ left: 62, top: 14 }} />
      <div className="absolute top-0 left-1/2 -translate-x-1/2">
        <HeadingChip yaw={p.me.pos?.yaw ?? 0} />
      </div>
      {items.map((item, i) => {
        const a = (RING_ANGLES[i] * Math.PI) / 180
        return (
          <div key={item.key} className="absolute" style={{ left: cx + 150 * Math.sin(a) - 27, top: cy - 150 * Math.cos(a) - 27 }}>
            <RingMeter item={item} size={54} label />
          </div>
        )
      })}
      <SideColumn side={side} gap={16} centre={cy} hidden={!info}>
        <PlayersChip online={p.online} />
        <Title me={p.me} large />
        <Row>
          <Chip className={broken ? 'border border-danger text-danger-hi' : undefined}>
            <Icon name={broken ? 'fracture' : 'bone'} size={12} />
            Xương {percentOf(p.me.vitals?.bone)}%
          </Chip>
          <BleedChip injury={p.me.injury} />
        </Row>
        <VoiceChip voice={p.voice} talking={p.talking} ptt={p.ptt} />
      </SideColumn>
    </div>
  )
}
