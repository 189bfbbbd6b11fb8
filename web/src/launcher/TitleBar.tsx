// The launcher draws its own title bar: the window has no system frame.

import { useCallback, useEffect, useState } from 'react'
import type { Subscribe } from '../ipc/commands'
import { currentWindow, type WindowSize } from '../ipc/shell'
import { useEvent } from '../ipc/hooks'
import { Icon, type IconName } from '../lib/icons'
import { cn } from '../ui/cn'
import { Tooltip, usePointerHover } from '../ui/tooltip'

const onResized: Subscribe<WindowSize> = (handler) => currentWindow().onResized(handler)

function ControlButton({
  icon,
  label,
  onClick,
  danger = false,
}: {
  icon: IconName
  label: string
  onClick: () => void
  danger?: boolean
}) {
  // Hover from pointer events, not CSS: the close button hides the window under the pointer, and
  // the hover must not still stand when the window shows again.
  const { props: hover } = usePointerHover()
  return (
    <Tooltip label={label}>
      <button
        type="button"
        aria-label={label}
        onClick={onClick}
        {...hover}
        className={cn(
          'inline-flex h-full w-11 items-center justify-center text-mute transition-colors duration-150',
          danger ? 'data-[hover=true]:bg-danger data-[hover=true]:text-white' : 'data-[hover=true]:bg-panel-2 data-[hover=true]:text-bone',
        )}
      >
        <Icon name={icon} size={15} strokeWidth={1.6} />
      </button>
    </Tooltip>
  )
}

/**
 * Minimise, maximise or restore, and close. Closing asks the host to close the
 * window, which hides it to the tray instead.
 */
export function WindowControls({ className }: { className?: string }) {
  const [maximized, setMaximized] = useState(false)

  const ask = useCallback(() => {
    currentWindow()
      .isMaximized()
      .then((m) => setMaximized(m === true))
      .catch(() => {})
  }, [])
  useEffect(ask, [ask])
  useEvent(onResized, ask)

  const ignore = (p: Promise<void>) => {
    p.catch(() => {})
  }
  return (
    <div className={cn('flex h-full shrink-0 items-stretch', className)}>
      <ControlButton icon="minimize" label="Thu nhỏ" onClick={() => ignore(currentWindow().minimize())} />
      {maximized ? (
        <ControlButton icon="restore" label="Thu về" onClick={() => ignore(currentWindow().toggleMaximize())} />
      ) : (
        <ControlButton icon="maximize" label="Phóng to" onClick={() => ignore(currentWindow().toggleMaximize())} />
      )}
      <ControlButton icon="close" label="Đóng xuống khay" danger onClick={() => ignore(currentWindow().close())} />
    </div>
  )
}

/** The bar over the sign-in page and the start-up skeleton; all of it drags the window. */
export function TitleBar() {
  return (
    <header
      data-drag-region
      className="flex h-9 shrink-0 items-center border-b border-line bg-ink-2 select-none"
    >
      <div className="flex min-w-0 flex-1 items-center gap-2 pl-3">
        <img src="/brand/logo-round.png" alt="" draggable={false} className="size-4" />
        <span className="text-xs font-semibold text-mute">Orvane</span>
      </div>
      <WindowControls />
    </header>
  )
}
