// The launcher window's frame without the sidebar, and the start screen it shows until the
// sign-in state is known. The start screen is also written into index.html when the pages are
// built (vite.config.ts), so the window paints it before any script has run.

import type { ReactNode } from 'react'
import { Toaster } from '../notices/toaster'
import { Skeleton } from '../ui/skeleton'
import { TitleBar } from './TitleBar'

/** The whole window without the sidebar: title bar, contents, toasts. */
export function LauncherFrame({ children }: { children: ReactNode }) {
  return (
    <div className="flex min-h-0 flex-1 flex-col overflow-hidden">
      <TitleBar />
      {children}
      <Toaster />
    </div>
  )
}

/** The title bar over a skeleton. */
export function StartScreen() {
  return (
    <LauncherFrame>
      <Skeleton className="min-h-0 flex-1 rounded-none" />
    </LauncherFrame>
  )
}
