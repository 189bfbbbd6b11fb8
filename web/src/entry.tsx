// Page start-up, the same in both windows: the window's label picks the
// interface; then error reporting, the stores, the frame pump and the
// visibility wiring start before the first render.

import { StrictMode } from 'react'
import { createRoot, type Root } from 'react-dom/client'
import { MAIN_VISIBLE, events } from './ipc/commands'
import { currentWindow, installDragRegions, listen } from './ipc/shell'
import { LauncherFallback } from './launcher/LauncherFallback'
import { LauncherShell } from './launcher/LauncherShell'
import { setPumpFrozen, startFramePump } from './lib/framePump'
import { installErrorReporting } from './ipc/reporting'
import { OverlayRoot } from './overlay/OverlayRoot'
import { primeStores } from './stores/liveStore'
import { setPaused } from './stores/pause'
import { ErrorBoundary } from './ui/ErrorBoundary'

function followOverlayVisibility(): void {
  // Until the host says otherwise nothing is paused.
  events
    .overlayVisible((visible) => {
      setPaused(!visible)
      setPumpFrozen(!visible)
    })
    .catch(() => {})
}

function followLauncherVisibility(): void {
  let shown = true
  const recompute = () => {
    const hidden = !shown || document.hidden
    setPaused(hidden)
    setPumpFrozen(hidden || !document.hasFocus())
  }
  currentWindow()
    .isVisible()
    .then((visible) => {
      shown = visible
      recompute()
    })
    .catch(() => {})
  listen<boolean>(MAIN_VISIBLE, (visible) => {
    shown = visible
    recompute()
  }).catch(() => {})
  document.addEventListener('visibilitychange', recompute)
  window.addEventListener('focus', recompute)
  window.addEventListener('blur', recompute)
  recompute()
}

export function startPage(container: HTMLElement): Root {
  const overlay = currentWindow().label === 'overlay'
  if (overlay) {
    document.documentElement.classList.add('overlay')
    document.addEventListener('contextmenu', (e) => e.preventDefault())
  }
  installErrorReporting(overlay)
  primeStores()
  startFramePump()
  if (overlay) followOverlayVisibility()
  else followLauncherVisibility()
  installDragRegions()

  const root = createRoot(container)
  root.render(
    <StrictMode>
      {overlay ? (
        <ErrorBoundary>
          <OverlayRoot />
        </ErrorBoundary>
      ) : (
        <ErrorBoundary fallback={<LauncherFallback />}>
          <LauncherShell />
        </ErrorBoundary>
      )}
    </StrictMode>,
  )
  return root
}
