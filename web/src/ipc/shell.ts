// Page side of the host bridge. The host injects `window.__ORVANE__` before any
// page script runs; everything the pages ask of the host goes through it.

export type Unlisten = () => void

export interface OrvaneBridge {
  label: string
  version: string
  /** Resolves with the command's answer; rejects with the host's error text. */
  invoke(cmd: string, args?: object): Promise<unknown>
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>
}

declare global {
  interface Window {
    __ORVANE__?: OrvaneBridge
  }
}

export interface WindowSize {
  width: number
  height: number
}

export interface CurrentWindow {
  label: string
  minimize(): Promise<void>
  toggleMaximize(): Promise<void>
  close(): Promise<void>
  isMaximized(): Promise<boolean>
  isVisible(): Promise<boolean>
  onResized(handler: (size: WindowSize) => void): Promise<Unlisten>
  startDragging(): Promise<void>
  /** Composites the window's page until compositeOff (a window composited always stays so). */
  compositeOn(): Promise<void>
  compositeOff(): Promise<void>
  /** Whether the screen has a compositing manager, which blends a transparent window. */
  screenComposited(): Promise<boolean>
  /** Told when a compositing manager starts or stops. */
  onComposited(handler: (composited: boolean) => void): Promise<Unlisten>
  /**
   * The boxes a transparent page draws in ([x, y, width, height], CSS pixels): without a
   * compositor, the window shows only those and the game below shows everywhere else.
   */
  pageBoxes(boxes: number[][]): Promise<void>
}

/** Label used when the page runs without a host (plain browser, tests). */
export const DEFAULT_LABEL = 'main'

// Read on every call, not cached at import: the host may inject after a test
// module loaded, and tests swap the bridge between cases.
function bridge(): OrvaneBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__ORVANE__
}

function noHost(what: string): string {
  return `Orvane host is not available (${what})`
}

/** Calls a host command. Rejects with a text, as the host does. */
export function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  const host = bridge()
  if (!host) return Promise.reject(noHost(cmd))
  try {
    return host.invoke(cmd, args) as Promise<T>
  } catch (err) {
    return Promise.reject(err)
  }
}

/**
 * Subscribes to a host event. The returned unlisten may be called any number
 * of times; only the first call reaches the host. Without a host nothing is
 * ever delivered and unlisten does nothing.
 */
export async function listen<T = unknown>(
  event: string,
  handler: (payload: T) => void,
): Promise<Unlisten> {
  const host = bridge()
  if (!host) return () => {}
  const unlisten = await host.listen(event, (payload) => handler(payload as T))
  let done = false
  return () => {
    if (done) return
    done = true
    unlisten()
  }
}

export function getVersion(): Promise<string> {
  const host = bridge()
  return host ? Promise.resolve(host.version) : Promise.reject(noHost('version'))
}

export function currentWindow(): CurrentWindow {
  return {
    label: bridge()?.label ?? DEFAULT_LABEL,
    minimize: () => invoke<void>('shell:minimize'),
    toggleMaximize: () => invoke<void>('shell:toggle_maximize'),
    close: () => invoke<void>('shell:close'),
    isMaximized: () => invoke<boolean>('shell:is_maximized'),
    isVisible: () => invoke<boolean>('shell:is_visible'),
    onResized: (handler) => listen<WindowSize>('shell://resized', handler),
    startDragging: () => invoke<void>('shell:start_dragging'),
    compositeOn: () => invoke<void>('shell:composite_on'),
    compositeOff: () => invoke<void>('shell:composite_off'),
    screenComposited: () => invoke<boolean>('shell:screen_composited'),
    onComposited: (handler) => listen<boolean>('shell://composited', handler),
    pageBoxes: (boxes) => invoke<void>('shell:page_boxes', { boxes }),
  }
}

// Elements inside a drag region that keep their own mouse handling.
const INTERACTIVE = [
  'a[href]',
  'button',
  'input',
  'select',
  'textarea',
  'label',
  'summary',
  '[contenteditable]:not([contenteditable="false"])',
  '[role="button"]',
  '[role="link"]',
  '[role="checkbox"]',
  '[role="switch"]',
  '[role="slider"]',
  '[role="tab"]',
  '[role="menuitem"]',
  '[role="combobox"]',
].join(',')

function dragRegionOf(target: EventTarget | null): Element | null {
  if (!(target instanceof Element)) return null
  const region = target.closest('[data-drag-region]')
  if (!region) return null
  for (let el: Element | null = target; el && el !== region; el = el.parentElement) {
    if (el.matches(INTERACTIVE)) return null
  }
  return region
}

/**
 * Makes every element with the `data-drag-region` attribute move its window:
 * a primary-button press starts a window drag, a double press toggles
 * maximise. Presses on interactive children (buttons, fields, links) are left
 * alone. The double press is read from the second mousedown's click count
 * rather than from `dblclick`, because once the window manager has taken the
 * pointer for the first drag the page never sees that press's click.
 * Returns a function that removes the handler.
 */
export function installDragRegions(root: Document = document): () => void {
  const onMouseDown = (e: MouseEvent) => {
    if (e.button !== 0 || !dragRegionOf(e.target)) return
    e.preventDefault()
    const win = currentWindow()
    const action = e.detail >= 2 ? win.toggleMaximize() : win.startDragging()
    // Nothing to tell the user: without a host the title bar just doesn't move.
    action.catch(() => {})
  }
  root.addEventListener('mousedown', onMouseDown)
  return () => root.removeEventListener('mousedown', onMouseDown)
}
