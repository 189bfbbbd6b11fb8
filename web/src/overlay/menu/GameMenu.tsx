// The in-game menu with the panels this program has.

import { DinoStatus } from '../../dino/DinoStatus'
import type { MenuSlotProps } from '../OverlayRoot'
import { KillList } from './KillList'
import { OverlayMenu } from './OverlayMenu'

export function GameMenu({ open, hud, bigMap, settings }: MenuSlotProps) {
  return (
    <OverlayMenu
      open={open}
      hud={hud}
      bigMap={bigMap}
      settings={settings}
      panels={{
        dino: ({ active }) => <DinoStatus show3d={active} />,
        kills: ({ active, detail, mini }) => <KillList visible={active} detail={detail} mini={mini} />,
      }}
    />
  )
}
