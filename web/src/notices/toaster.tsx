import { useEffect, useRef, useState, type CSSProperties } from 'react'
import { Toaster as Sonner, toast, type ToasterProps } from 'sonner'
import { Icon } from '../lib/icons'
import { useLayers } from '../ipc/layers'

export { toast }

export interface PageToasterProps extends ToasterProps {
  /**
   * Whether a toast blurs what lies behind it, which takes compositing: the window is composited
   * while any toast stands. Over the game what lies behind a toast is the game's own window, which
   * the page cannot blur, so the overlay's toasts stand on their dark glass without it.
   */
  blurBehind?: boolean
}

/** The page's toaster: top centre, dark, a close button on every toast. */
export function Toaster({ style, blurBehind = true, ...props }: PageToasterProps) {
  const box = useRef<HTMLDivElement>(null)
  const [standing, setStanding] = useState(false)
  useEffect(() => {
    const el = box.current
    if (!el) return
    // A toast on its way out still blurs through its exit animation: the delay of the release covers it.
    const check = () => setStanding(el.querySelector('[data-sonner-toast]:not([data-removed="true"])') !== null)
    const watch = new MutationObserver(check)
    watch.observe(el, { childList: true, subtree: true, attributeFilter: ['data-removed'] })
    check()
    return () => watch.disconnect()
  }, [])
  useLayers(blurBehind && standing)
  return (
    <div ref={box} className="contents" data-blur-behind={blurBehind || undefined}>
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
    </div>
  )
}
