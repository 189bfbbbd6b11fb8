// The launcher window's start-up.

import { MAIN_VISIBLE } from '../ipc/commands'
import { followValue } from '../ipc/follow'
import { currentWindow, listen } from '../ipc/shell'
import { setPumpFrozen } from '../lib/framePump'
import { startPage } from '../page'
import { setPaused } from '../stores/pause'
import { ErrorBoundary } from '../report/ErrorBoundary'
import { LauncherFallback } from './LauncherFallback'
import { LauncherShell } from './LauncherShell'

// Paused while hidden (to the tray, or behind the page's own visibility), frozen also while unfocused.
function followLauncherVisibility(): void {
  let shown = true
  const recompute = () => {
    const hidden = !shown || document.hidden
    setPaused(hidden)
    setPumpFrozen(hidden || !document.hasFocus())
  }
  followValue<boolean>(
    (handler) => listen<boolean>(MAIN_VISIBLE, handler),
    () => currentWindow().isVisible(),
    (visible) => {
      shown = visible
      recompute()
    },
  )
  document.addEventListener('visibilitychange', recompute)
  window.addEventListener('focus', recompute)
  window.addEventListener('blur', recompute)
  recompute()
}

export function startLauncher(container: HTMLElement) {
  return startPage(container, {
    overlay: false,
    followVisibility: followLauncherVisibility,
    root: (
      <ErrorBoundary fallback={<LauncherFallback />}>
        <LauncherShell />
      </ErrorBoundary>
    ),
  })
}
