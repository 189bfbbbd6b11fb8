// The overlay's modes (edit, big map, menu) as the host reports them, and the click on the
// empty background that ends one.

import { useRef, useState, type PointerEvent } from 'react'
import { commands, events } from '../ipc/commands'
import { useEvent } from '../ipc/hooks'
import { backgroundClose, type Modes, type PressRecord } from './rootRules'

const setMode: Record<keyof Modes, (on: boolean) => Promise<void>> = {
  edit: commands.setOverlayEdit,
  bigMap: commands.setOverlayBigMap,
  menu: commands.setOverlayMenu,
}

/** A dialog or a floating popup (not a tooltip) is open: a click then belongs to it. */
function popupOpen(): boolean {
  return (
    document.querySelector('[role="dialog"][data-state="open"], [role="alertdialog"], [data-radix-popper-content-wrapper]:not(:has([role="tooltip"]))') !==
    null
  )
}

export function useModes(): Modes {
  const [modes, setModes] = useState<Modes>({ edit: false, bigMap: false, menu: false })
  useEvent(events.overlayEdit, (on) => setModes((m) => ({ ...m, edit: on === true })))
  useEvent(events.bigMap, (on) => setModes((m) => ({ ...m, bigMap: on === true })))
  useEvent(events.overlayMenu, (on) => setModes((m) => ({ ...m, menu: on === true })))
  return modes
}

/**
 * The root's pointer handlers, which end a mode on a click of the empty background, and the
 * context menu's "close", which ends every mode that is on.
 */
export function useBackgroundClose(modes: Modes) {
  const press = useRef<PressRecord | null>(null)
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    press.current = { button: e.button, x: e.clientX, y: e.clientY, onBackground: e.target === e.currentTarget, popup: popupOpen() }
  }
  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    const mode = backgroundClose(press.current, { button: e.button, x: e.clientX, y: e.clientY, onBackground: e.target === e.currentTarget }, modes)
    press.current = null
    if (mode) setMode[mode](false).catch(() => {})
  }
  const closeAll = () => {
    for (const mode of ['menu', 'bigMap', 'edit'] as const) if (modes[mode]) setMode[mode](false).catch(() => {})
  }
  return { onPointerDown, onPointerUp, closeAll }
}
