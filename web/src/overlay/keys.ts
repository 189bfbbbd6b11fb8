// What the overlay does itself for the host's keys: reports a focused text field, so the host
// leaves typed keys alone, and steps the minimap's zoom on the zoom hotkeys.

import { useEffect } from 'react'
import { commands, events } from '../ipc/commands'
import { useEvent } from '../ipc/hooks'
import type { SettingsEdit } from '../stores/settings'
import { stepZoom } from '../lib/zoom'
import { isTyping } from './rootRules'

/** Reports whether a text field has the focus, so the host leaves typed keys alone. */
export function useTypingReport(): void {
  useEffect(() => {
    const report = () => commands.setOverlayTyping(isTyping(document.activeElement)).catch(() => {})
    let timer: ReturnType<typeof setTimeout> | undefined
    const onOut = () => {
      clearTimeout(timer)
      timer = setTimeout(report, 0)
    }
    document.addEventListener('focusin', report)
    document.addEventListener('focusout', onOut)
    return () => {
      clearTimeout(timer)
      document.removeEventListener('focusin', report)
      document.removeEventListener('focusout', onOut)
    }
  }, [])
}

/** The zoom hotkeys step the minimap's stored zoom. */
export function useZoomKeys(update: (edit: SettingsEdit) => void): void {
  useEvent(events.hotkey, (action) => {
    if (action !== 'zoomIn' && action !== 'zoomOut') return
    update((s) => ({
      ...s,
      overlay: { ...s.overlay, minimap: { ...s.overlay.minimap, zoom: stepZoom(s.overlay.minimap.zoom, action === 'zoomIn' ? 1 : -1) } },
    }))
  })
}
