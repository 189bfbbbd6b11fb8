// The bar at the bottom while the player places blocks: what to do, and "Xong".

import { useCallback } from 'react'
import { commands } from '../ipc/commands'
import { Button } from '../ui/button'
import { cn } from '../ui/cn'
import { PANEL_CHROME } from './chrome'
import { blockNames, type BlockId } from './placing'
import { layerProps } from './stacking'

/** The edit bar's distance from the window's bottom edge. */
export const EDIT_BAR_BOTTOM = 32

/** `onHeight` hears the bar's height as drawn, and 0 once it is gone. */
export function EditBar({ placing, doneKey, onHeight }: { placing: BlockId | null; doneKey: string; onHeight: (height: number) => void }) {
  const ref = useCallback((el: HTMLDivElement | null) => onHeight(el ? el.offsetHeight : 0), [onHeight])
  return (
    <div
      ref={ref}
      data-layer="menuBar"
      className={cn(PANEL_CHROME, 'absolute left-1/2 flex -translate-x-1/2 items-center gap-3 border-amber px-4 py-2 text-[13px]')}
      style={{ bottom: EDIT_BAR_BOTTOM, zIndex: layerProps('placing').style.zIndex }}
    >
      <span>{placing ? `Kéo ${blockNames[placing]} để đặt; bấm nền hoặc Esc để xong` : `Kéo từng khối để đặt vị trí — Esc hoặc ${doneKey} để xong`}</span>
      <Button size="sm" onClick={() => commands.setOverlayEdit(false).catch(() => {})}>
        Xong
      </Button>
    </div>
  )
}
