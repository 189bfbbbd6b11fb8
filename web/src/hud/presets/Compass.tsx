// The compass preset: the round map in its compass ring, the meters in a column beside it.

import type { HudPresetsProps } from '../HudPresets'
import { BleedChip, CompassFrame, HeadingChip, PlayersChip, RingMeter, Row, SideColumn, Title, VoiceChip } from '../presetParts'
import { bleedText, vitalItems } from '../vitals'

export function Compass(p: HudPresetsProps) {
  const side = p.side ?? 'right'
  const items = vitalItems(p.me)
  const bleeding = bleedText(p.me.injury) !== null
  return (
    <div role="group" aria-label="HUD la bàn" className="relative" style={{ width: 260, height: 260 }}>
      <CompassFrame {...p} />
      <SideColumn side={side} gap={16} centre={130}>
        <Title me={p.me} large />
        <div className="flex gap-1.5">
          {items.map((item) => (
            <RingMeter key={item.key} item={item} />
          ))}
        </div>
        <Row>
          <PlayersChip online={p.online} />
          <HeadingChip yaw={p.me.pos?.yaw ?? 0} />
        </Row>
        {(bleeding || p.voice) && (
          <Row>
            <BleedChip injury={p.me.injury} />
            <VoiceChip voice={p.voice} talking={p.talking} ptt={p.ptt} />
          </Row>
        )}
      </SideColumn>
    </div>
  )
}
