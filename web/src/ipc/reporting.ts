// Page error reports to the host.

import { commands, OVERLAY_PING } from './commands'
import { currentWindow, listen } from './shell'

/** What every report from the page carries besides its message. */
export function reportContext(extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    window: currentWindow().label,
    page: location.hash || location.pathname,
    view: { w: window.innerWidth, h: window.innerHeight, dpr: window.devicePixelRatio },
    ...extra,
  }
}

/** Sends one error report; empty messages and resize-observer loop warnings are not errors. */
export function reportPageError(message: string, stack: string | null, extra: Record<string, unknown> = {}): void {
  if (!message || message.includes('ResizeObserver loop')) return
  commands.reportError('error', message, stack, reportContext(extra)).catch(() => {})
}

function rejectionMessage(reason: unknown): string {
  if (reason instanceof Error) return reason.message
  if (typeof reason === 'string') return reason
  try {
    return JSON.stringify(reason) ?? 'unhandled rejection'
  } catch {
    return 'unhandled rejection'
  }
}

/**
 * Reports every uncaught error and unhandled rejection of the page. In the
 * overlay it also answers the host's liveness pings, hidden or not.
 */
export function installErrorReporting(overlay: boolean): () => void {
  const onError = (e: ErrorEvent) => {
    const message = e.message || (e.error === undefined || e.error === null ? '' : String(e.error))
    const stack = e.error instanceof Error ? (e.error.stack ?? null) : `${e.filename}:${e.lineno}:${e.colno}`
    reportPageError(message, stack)
  }
  const onRejection = (e: PromiseRejectionEvent) => {
    const r: unknown = e.reason
    reportPageError(rejectionMessage(r), r instanceof Error ? (r.stack ?? null) : null)
  }
  window.addEventListener('error', onError)
  window.addEventListener('unhandledrejection', onRejection)
  let unlisten: (() => void) | undefined
  let removed = false
  if (overlay) {
    listen(OVERLAY_PING, () => {
      commands.overlayPong().catch(() => {})
    })
      .then((off) => (removed ? off() : (unlisten = off)))
      .catch(() => {})
  }
  // The page never removes it; tests do.
  return () => {
    removed = true
    window.removeEventListener('error', onError)
    window.removeEventListener('unhandledrejection', onRejection)
    unlisten?.()
  }
}
