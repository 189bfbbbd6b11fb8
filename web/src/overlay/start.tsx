// The overlay window's start-up.

import { events } from '../ipc/commands'
import { setPumpFrozen } from '../lib/framePump'
import { startPage } from '../page'
import { setPaused } from '../stores/pause'
import { ErrorBoundary } from '../report/ErrorBoundary'
import { GameMenu } from './menu/GameMenu'
import { OverlayRoot } from './OverlayRoot'
import { reportPageBoxes } from './pageBoxes'

function followOverlayVisibility(): void {
  // Until the host says otherwise nothing is paused.
  events
    .overlayVisible((visible) => {
      setPaused(!visible)
      setPumpFrozen(!visible)
    })
    .catch(() => {})
}

export function startOverlay(container: HTMLElement) {
  // Without a compositor the host shows only the boxes the page draws in.
  reportPageBoxes()
  return startPage(container, {
    overlay: true,
    followVisibility: followOverlayVisibility,
    root: (
      <ErrorBoundary>
        <OverlayRoot menu={(props) => <GameMenu {...props} />} />
      </ErrorBoundary>
    ),
  })
}
