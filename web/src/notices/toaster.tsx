import type { CSSProperties } from 'react'
import { Toaster as Sonner, toast, type ToasterProps } from 'sonner'
import { Icon } from '../lib/icons'

export { toast }

/**
 * The page's toaster: top centre, dark, a close button on every toast. A toast stands on an opaque
 * panel, so nothing behind it shows through to be blurred, and the window needs no compositing for
 * it (a window that composites once keeps the memory that took for as long as its web process lives).
 */
export function Toaster({ style, ...props }: ToasterProps) {
  return (
    <Sonner
      position="top-center"
      theme="dark"
      closeButton
      icons={{
        success: <Icon name="check" size={16} style={{ color: 'var(--vit-health)' }} />,
        error: <Icon name="warning" size={16} className="text-danger-hi" />,
      }}
      style={
        {
          '--normal-bg': 'var(--color-panel-2)',
          '--normal-text': 'var(--color-bone)',
          '--normal-border': 'var(--color-line-2)',
          '--border-radius': '18px',
          ...style,
        } as CSSProperties
      }
      {...props}
    />
  )
}
