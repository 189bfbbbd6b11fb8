// Page start-up, the same in both windows: error reporting, the stores, the
// frame pump and the window's visibility wiring start before the first render.
// Each window has its own entry (launcher/main.tsx, overlay/main.tsx), so the
// overlay over the game loads only what it draws.

import { StrictMode, type ReactNode } from 'react'
import { createRoot, type Root } from 'react-dom/client'
import { installDragRegions } from './ipc/shell'
import { startFramePump } from './lib/framePump'
import { installErrorReporting } from './ipc/reporting'
import { primeStores } from './stores/liveStore'

export interface PageWindow {
  overlay: boolean
  /** Starts following whether the window is shown, pausing the stores and the frame pump while not. */
  followVisibility(): void
  /** The window's interface, inside its error boundary. */
  root: ReactNode
}

export function startPage(container: HTMLElement, page: PageWindow): Root {
  if (page.overlay) {
    document.documentElement.classList.add('overlay')
    // A right click over the game opens no menu of the page's own.
    document.addEventListener('contextmenu', (e) => e.preventDefault())
  }
  installErrorReporting(page.overlay)
  primeStores()
  startFramePump()
  page.followVisibility()
  installDragRegions()

  const root = createRoot(container)
  root.render(<StrictMode>{page.root}</StrictMode>)
  return root
}
