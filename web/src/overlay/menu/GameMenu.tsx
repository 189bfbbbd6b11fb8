// The in-game menu with the panels this program has.

import { DinoStatus } from '../../dino/DinoStatus'
import { GaragePanel } from '../../dino/GaragePanel'
import { SkinEditor } from '../../dino/SkinEditor'
import { editSettings } from '../../stores/settings'
import type { MenuSlotProps } from '../OverlayRoot'
import { KillList } from './KillList'
import { OverlayMenu } from './OverlayMenu'
import { DisplayPanel } from './DisplayPanel'
import { HudPanel } from './HudPanel'
import { VoicePanel } from './VoicePanel'

export function GameMenu({ open, hud, bigMap, settings, onPlace }: MenuSlotProps) {
  return (
    <OverlayMenu
      open={open}
      hud={hud}
      bigMap={bigMap}
      settings={settings}
      panels={{
        dino: ({ active }) => <DinoStatus show3d={active} />,
        hud: ({ detail }) => <HudPanel settings={settings} update={editSettings} detail={detail} live={open} onPlace={onPlace} />,
        garage: ({ active, detail, mini }) => <GaragePanel active={active} wide={detail} mini={mini} />,
        skin: ({ active, detail }) => <SkinEditor active={active} wide={detail} />,
        kills: ({ active, detail, mini }) => <KillList visible={active} detail={detail} mini={mini} />,
        voice: ({ detail, mini }) => <VoicePanel settings={settings} update={editSettings} detail={detail} mini={mini} />,
        overlay: () => <DisplayPanel settings={settings} update={editSettings} />,
      }}
    />
  )
}
