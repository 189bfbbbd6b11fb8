// The in-game menu: a bar of buttons at the top and the panels it opens,
// either free-floating and pinnable ("Đơn giản") or one large panel ("Chi tiết").

import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent, type ReactNode } from 'react'
import { commands, events } from '../../ipc/commands'
import { useEvent } from '../../ipc/hooks'
import type { Settings } from '../../ipc/types'
import { Icon } from '../../lib/icons'
import { Button } from '../../ui/button'
import { cn } from '../../ui/cn'
import { ReportDialog } from '../../report/ReportDialog'
import { Segmented } from '../../ui/segmented'
import { PANEL_CHROME, useWindowSize } from '../chrome'
import { useEscapeClaim } from '../escape'
import { layerZ } from '../stacking'
import { boxOf } from '../../hud/BlockFrame'
import type { Box } from '../../hud/placement'
import {
  autoPosition,
  clampPanel,
  defaultPosition,
  DETAIL_CHROME_H,
  detailFrame,
  type BlockEdges,
  PANEL_W,
  PANELS,
  PANELS_KEY,
  PINNABLE,
  readPanelState,
  writePanelState,
  type MenuMode,
  type PanelId,
  type PanelInfo,
  type PanelState,
} from './panels'

// The menu's panels and bar hide what lies under them: a painted window has no backdrop blur, and
// a countdown or a pill behind a see-through panel would read through its title (even at 97 %, a
// big amber summon countdown shows as a ghost).
const MENU_FILL = 'bg-ink'

export const SWITCH_MS = 180
/** The detail frame grows and moves to a new size over this long. */
export const DETAIL_RESIZE_MS = 220
/** Its panel scrolls only this long after the frame's last change of size. */
export const DETAIL_SETTLE_MS = 260
export const DRAG_START_PX = 3

export interface PanelContext {
  /** Shown or held under the big map: its content runs. */
  active: boolean
  detail: boolean
  mini: boolean
}

export interface OverlayMenuProps {
  open: boolean
  hud: boolean
  bigMap: boolean
  settings: Settings
  /** The panels this page has, by id, in bar order. */
  panels: Partial<Record<PanelId, (ctx: PanelContext) => ReactNode>>
}

/**
 * The detail mode's one centred frame, in the panel chrome. It grows and moves with its panel's
 * content; when it first shows, only its fade and zoom play, and it shows only once the panel
 * has measured its content.
 */
function DetailFrame({ frame, shown, known, children }: { frame: Box; shown: boolean; known: boolean; children: ReactNode }) {
  // The size follows with a transition only once the frame has been drawn at a size while shown.
  const [resizes, setResizes] = useState(false)
  const visible = shown && (known || resizes)
  useEffect(() => {
    if (!shown || !known) {
      if (!shown) setResizes(false)
      return
    }
    const frameId = requestAnimationFrame(() => setResizes(true))
    return () => cancelAnimationFrame(frameId)
  }, [shown, known])
  const moves = resizes ? `, height ${DETAIL_RESIZE_MS}ms ease-out, top ${DETAIL_RESIZE_MS}ms ease-out, width ${DETAIL_RESIZE_MS}ms ease-out, left ${DETAIL_RESIZE_MS}ms ease-out` : ''
  return (
    <div
      data-detail-frame=""
      data-layer="panels"
      className={cn(PANEL_CHROME, MENU_FILL, 'pointer-events-none absolute overflow-hidden')}
      style={{
        left: frame.x,
        top: frame.y,
        width: frame.w,
        height: frame.h,
        opacity: visible ? 1 : 0,
        scale: visible ? '1' : '0.97',
        transition: `opacity 200ms, scale 200ms${moves}`,
        zIndex: layerZ('panels'),
      }}
    >
      {children}
    </div>
  )
}

/** A panel in the detail frame: it fills the frame, and reports how tall its content is. */
function DetailPanel({
  info,
  shown,
  open,
  settled,
  onMeasure,
  onClose,
  children,
}: {
  info: PanelInfo
  shown: boolean
  open: boolean
  settled: boolean
  onMeasure: (height: number) => void
  onClose: () => void
  children: ReactNode
}) {
  const content = useRef<HTMLDivElement>(null)
  const measure = useRef(onMeasure)
  measure.current = onMeasure
  useLayoutEffect(() => {
    const el = content.current
    if (!el) return
    const report = () => measure.current(DETAIL_CHROME_H + el.offsetHeight)
    report()
    const observer = new ResizeObserver(report)
    observer.observe(el)
    return () => observer.disconnect()
  }, [])
  return (
    <section
      data-menu-panel={info.id}
      data-shown={shown}
      aria-label={info.title}
      aria-hidden={!shown}
      className="absolute inset-0 flex flex-col transition-[opacity,scale] duration-200"
      style={{ opacity: shown ? 1 : 0, scale: shown ? '1' : '0.97', pointerEvents: shown && open ? 'auto' : 'none' }}
    >
      <div className="flex h-11 shrink-0 items-center gap-2 border-b border-line px-4">
        <Icon name={info.icon} size={16} className="text-amber" />
        <h2 className="m-0 flex-1 font-display text-[14px] font-bold">{info.title}</h2>
        <Button variant="ghost" size="icon" className="size-7" aria-label={`Đóng ${info.title}`} onClick={onClose}>
          <Icon name="close" size={14} />
        </Button>
      </div>
      <div data-detail-scroll="" className="no-scrollbar min-h-0 flex-1 p-5" style={{ overflowY: settled ? 'auto' : 'hidden' }}>
        <div ref={content}>{children}</div>
      </div>
    </section>
  )
}

function loadState(): PanelState {
  try {
    return readPanelState(localStorage.getItem(PANELS_KEY))
  } catch {
    return readPanelState(null)
  }
}

function saveState(state: PanelState): void {
  try {
    localStorage.setItem(PANELS_KEY, writePanelState(state))
  } catch {
    // The layout then lasts this session only.
  }
}

function obstacles(except: PanelId): { x: number; y: number; w: number; h: number }[] {
  const out = []
  for (const el of document.querySelectorAll('[data-block], [data-menu-panel]')) {
    if ((el as HTMLElement).dataset.menuPanel === except) continue
    if ((el as HTMLElement).dataset.menuPanel && (el as HTMLElement).dataset.shown !== 'true') continue
    out.push(boxOf(el))
  }
  return out
}

interface SimplePanelProps {
  info: PanelInfo
  pos: { x: number; y: number }
  z: number
  shown: boolean
  live: boolean
  mini: boolean
  pinned: boolean
  onPin?: () => void
  onMove: (pos: { x: number; y: number }) => void
  onDrop: (pos: { x: number; y: number }) => void
  onFront: () => void
  onClose: () => void
  /** Receives the panel's drawn height whenever it changes. */
  onHeight: (h: number) => void
  children: ReactNode
}

function SimplePanel({ info, pos, z, shown, live, mini, pinned, onPin, onMove, onDrop, onFront, onClose, onHeight, children }: SimplePanelProps) {
  const { width, height } = useWindowSize()
  const box = useRef<HTMLElement>(null)
  const fixed = !mini && info.height !== null
  const reportHeight = useRef(onHeight)
  reportHeight.current = onHeight
  useLayoutEffect(() => {
    const el = box.current!
    const report = () => reportHeight.current(el.offsetHeight)
    report()
    const watch = new ResizeObserver(report)
    watch.observe(el)
    return () => watch.disconnect()
  }, [])
  const drag = useRef<{ x: number; y: number; from: { x: number; y: number }; moved: boolean; last: { x: number; y: number } } | null>(null)
  const onDown = (e: PointerEvent<HTMLDivElement>) => {
    if ((e.target as HTMLElement).closest('button') || e.button !== 0) return
    e.currentTarget.setPointerCapture?.(e.pointerId)
    drag.current = { x: e.clientX, y: e.clientY, from: pos, moved: false, last: pos }
  }
  const onMovePointer = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current
    if (!d) return
    const dx = e.clientX - d.x
    const dy = e.clientY - d.y
    if (!d.moved && Math.abs(dx) + Math.abs(dy) < DRAG_START_PX) return
    d.moved = true
    d.last = clampPanel({ x: d.from.x + dx, y: d.from.y + dy }, width, height)
    onMove(d.last)
  }
  const onUp = () => {
    const d = drag.current
    drag.current = null
    if (d?.moved) onDrop(d.last)
  }
  return (
    <section
      ref={box}
      data-layer="panels"
      data-menu-panel={info.id}
      data-shown={shown}
      aria-label={info.title}
      aria-hidden={!shown}
      className={cn(PANEL_CHROME, MENU_FILL, 'absolute flex flex-col overflow-hidden transition-[opacity,scale] duration-180')}
      style={{
        left: pos.x,
        top: pos.y,
        width: PANEL_W,
        maxHeight: height - 100,
        zIndex: z,
        opacity: shown ? 1 : 0,
        scale: shown ? '1' : '0.97',
        pointerEvents: shown && live ? 'auto' : 'none',
      }}
      onPointerDownCapture={onFront}
    >
      <div
        className={cn('flex shrink-0 cursor-move items-center gap-2 border-b border-line px-3', mini ? 'h-8' : 'h-11')}
        onPointerDown={onDown}
        onPointerMove={onMovePointer}
        onPointerUp={onUp}
        onPointerCancel={onUp}
      >
        <Icon name={info.icon} size={16} className="text-amber" />
        <h2 className={cn('m-0 flex-1 truncate font-display font-bold', mini ? 'text-[12px]' : 'text-[14px]')}>{info.title}</h2>
        {onPin && !mini && (
          <Button
            variant="ghost"
            size="icon"
            className="size-7"
            aria-label={pinned ? `Bỏ ghim ${info.title}` : `Ghim ${info.title}`}
            title={pinned ? 'Bỏ ghim: ẩn cùng menu' : 'Ghim: vẫn hiện khi đóng menu'}
            onClick={onPin}
          >
            <Icon name="pin" size={14} fill={pinned ? 'currentColor' : 'none'} />
          </Button>
        )}
        {!mini && (
          <Button variant="ghost" size="icon" className="size-7" aria-label={`Đóng ${info.title}`} onClick={onClose}>
            <Icon name="close" size={14} />
          </Button>
        )}
      </div>
      <div
        // A panel with a set height keeps it (the window's limit still shrinks it); the others
        // take their content's height.
        className={cn('no-scrollbar min-h-0 overflow-y-auto', mini ? 'px-3.5 py-2.5' : 'p-4', fixed ? 'shrink' : 'flex-1')}
        style={{ height: fixed ? info.height! - 44 : undefined }}
      >
        {children}
      </div>
    </section>
  )
}


export function OverlayMenu({ open, hud, bigMap, settings, panels }: OverlayMenuProps) {
  const [state, setState] = useState<PanelState>(loadState)
  const [switching, setSwitching] = useState(false)
  const [dragPos, setDragPos] = useState<Partial<Record<PanelId, { x: number; y: number }>>>({})
  const [order, setOrder] = useState<PanelId[]>([])
  const [report, setReport] = useState(false)
  // The report dialog stands over the menu: the first Escape closes it, the next the menu; the
  // menu ended otherwise takes it along.
  useEscapeClaim(open && report)
  useEvent(events.hotkey, (action) => {
    if (action === 'escape') setReport(false)
  })
  useEffect(() => {
    if (!open) setReport(false)
  }, [open])
  const { width, height } = useWindowSize()
  const available = PANELS.filter((p) => panels[p.id])
  // Drawn heights of the simple panels; a panel sized by its content is only known once drawn.
  const heights = useRef<Partial<Record<PanelId, number>>>({})
  const latest = useRef(state)
  latest.current = state
  const heightOf = (info: PanelInfo) => {
    const measured = heights.current[info.id] ?? 0
    return measured > 60 ? measured : (info.height ?? 360)
  }
  const placeFor = (info: PanelInfo) => autoPosition(PANELS.indexOf(info), heightOf(info), obstacles(info.id), width, height)

  const change = (edit: (s: PanelState) => PanelState) =>
    setState((s) => {
      const next = edit(s)
      saveState(next)
      return next
    })
  const front = (id: PanelId) => setOrder((o) => [...o.filter((x) => x !== id), id])

  const toggle = (info: PanelInfo) => {
    const id = info.id
    // Over the open big map a panel's button closes the map and shows that panel (never hides
    // one: the player could not see it to want it away).
    if (bigMap) {
      commands.setOverlayBigMap(false).catch(() => {})
      if (state.mode === 'detail') change((s) => (s.slots[0] === id ? s : { ...s, slots: [id] }))
      else if (state.open.includes(id)) front(id)
      else openSimple(info)
      return
    }
    if (state.mode === 'detail') {
      change((s) => ({ ...s, slots: [s.slots[0] === id ? null : id] }))
      return
    }
    if (state.open.includes(id)) {
      change((s) => ({ ...s, open: s.open.filter((x) => x !== id), pinned: s.pinned.filter((x) => x !== id) }))
      return
    }
    openSimple(info)
  }

  const openSimple = (info: PanelInfo) => {
    const id = info.id
    const saved = state.moved.includes(id) ? state.pos[id] : undefined
    const pos = saved ?? placeFor(info)
    change((s) => ({ ...s, open: [...s.open, id], pos: { ...s.pos, [id]: pos } }))
    front(id)
    if (saved) return
    // The first place was chosen by a guessed height: once drawn, place it again by its real one.
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        const s = latest.current
        if (s.mode !== 'simple' || !s.open.includes(id) || s.moved.includes(id)) return
        const better = placeFor(info)
        const now = s.pos[id]
        if (now && now.x === better.x && now.y === better.y) return
        change((t) => ({ ...t, pos: { ...t.pos, [id]: better } }))
      }),
    )
  }

  const switchMode = (mode: MenuMode) => {
    if (mode === state.mode || switching) return
    setSwitching(true)
    setTimeout(() => {
      change((s) => ({ ...s, mode }))
      setSwitching(false)
    }, SWITCH_MS)
  }

  // Panels keep their content a moment after hiding, so they can fade out.
  const [mounted, setMounted] = useState<Set<PanelId>>(new Set())
  const visibleOf = (id: PanelId) =>
    state.mode === 'detail' ? open && state.slots[0] === id : state.open.includes(id) && (open || (state.pinned.includes(id) && hud))
  const visibleKey = available.filter((p) => visibleOf(p.id)).map((p) => p.id).join(',')
  useEffect(() => {
    const now = new Set(visibleKey ? (visibleKey.split(',') as PanelId[]) : [])
    setMounted((m) => new Set([...m, ...now]))
    const timer = setTimeout(() => setMounted(now), 220)
    return () => clearTimeout(timer)
  }, [visibleKey])

  const detail = state.mode === 'detail'
  const slot = state.slots[0]
  const narrow = width < 1300

  // The detail frame: as tall as its panel's measured content, its panel scrolling only once
  // the frame has settled at a new size.
  const [detailHeights, setDetailHeights] = useState<Partial<Record<PanelId, number>>>({})
  // The blocks over the game, as the menu opens: the frame keeps clear of them. They are read
  // again a frame later, once those under the bar are drawn below it (the blocks learn of the
  // open menu in the same turn as this frame).
  const [beside, setBeside] = useState<BlockEdges[]>([])
  useLayoutEffect(() => {
    if (!open) return
    const read = () => {
      const next = [...document.querySelectorAll('[data-block]')].map((el) => {
        const { left, right, top, bottom } = el.getBoundingClientRect()
        return { left, right, top, bottom }
      })
      setBeside((old) => (JSON.stringify(old) === JSON.stringify(next) ? old : next))
    }
    read()
    const later = requestAnimationFrame(read)
    return () => cancelAnimationFrame(later)
  }, [open, width, height, settings.overlay])
  const frame = detailFrame(width, height, slot ? detailHeights[slot] : undefined, beside)
  const frameShown = detail && !switching && !bigMap && open && slot !== null
  // The size that has held for the settle time; the panel scrolls only while the frame still has
  // it, so the render that changes the size is the one that stops the scrolling.
  const size = `${frame.w}x${frame.h}`
  const [settledSize, setSettledSize] = useState<string | null>(null)
  const settled = settledSize === size
  useEffect(() => {
    const timer = setTimeout(() => setSettledSize(size), DETAIL_SETTLE_MS)
    return () => clearTimeout(timer)
  }, [size])

  const button = (info: PanelInfo) => {
    const active = !bigMap && (detail ? slot === info.id : state.open.includes(info.id))
    const pinned = !detail && state.pinned.includes(info.id)
    const wide = info.id === 'dino' ? width >= 1500 : !narrow
    return (
      <Button
        key={info.id}
        variant="ghost"
        aria-pressed={active}
        aria-label={info.title}
        title={info.title}
        className={cn('relative h-9 rounded-[10px] text-[14px] font-medium', narrow ? 'px-2.5' : 'px-3', active && 'bg-amber/15 text-amber')}
        onClick={() => toggle(info)}
      >
        <Icon name={info.icon} size={16} />
        {wide && <span>{info.title}</span>}
        {pinned && <span aria-label="đã ghim" className="absolute top-1 right-1 size-1.5 rounded-full bg-amber" />}
      </Button>
    )
  }

  const detailPanels: ReactNode[] = []
  const simplePanels = available.map((info) => {
        const visible = visibleOf(info.id)
        const shown = !switching && !bigMap && visible
        const held = !switching && bigMap && visible
        const render = panels[info.id]!
        if (!mounted.has(info.id) && !visible) return null
        const mini = !detail && !open && state.pinned.includes(info.id) && shown
        const content = render({ active: shown || held, detail, mini })
        if (detail) {
          detailPanels.push(
            <DetailPanel
              key={info.id}
              info={info}
              shown={shown}
              open={open}
              settled={settled}
              onMeasure={(h) => setDetailHeights((m) => (m[info.id] === h ? m : { ...m, [info.id]: h }))}
              onClose={() => change((s) => ({ ...s, slots: [null] }))}
            >
              {content}
            </DetailPanel>,
          )
          return null
        }
        const index = PANELS.indexOf(info)
        const pos = dragPos[info.id] ?? state.pos[info.id] ?? defaultPosition(index)
        return (
          <SimplePanel
            key={info.id}
            info={info}
            pos={clampPanel(pos, width, height)}
            z={layerZ('panels', 1 + Math.max(0, order.indexOf(info.id)))}
            shown={shown}
            live={open}
            mini={mini}
            pinned={state.pinned.includes(info.id)}
            onPin={
              PINNABLE.has(info.id)
                ? () =>
                    change((s) => ({
                      ...s,
                      pinned: s.pinned.includes(info.id) ? s.pinned.filter((x) => x !== info.id) : [...s.pinned, info.id],
                    }))
                : undefined
            }
            onMove={(p) => setDragPos((d) => ({ ...d, [info.id]: p }))}
            onDrop={(p) => {
              setDragPos((d) => ({ ...d, [info.id]: undefined }))
              change((s) => ({ ...s, pos: { ...s.pos, [info.id]: p }, moved: [...new Set([...s.moved, info.id])] }))
            }}
            onFront={() => front(info.id)}
            onHeight={(h) => {
              heights.current[info.id] = h
            }}
            onClose={() =>
              change((s) => ({ ...s, open: s.open.filter((x) => x !== info.id), pinned: s.pinned.filter((x) => x !== info.id) }))
            }
          >
            {content}
          </SimplePanel>
        )
  })

  return (
    <>
      {simplePanels}
      {detail && (
        <DetailFrame frame={frame} shown={frameShown} known={slot !== null && detailHeights[slot] !== undefined}>
          {detailPanels}
        </DetailFrame>
      )}
      <nav
        aria-label="Menu overlay"
        data-layer="menuBar"
        aria-hidden={!open}
        className={cn(
          PANEL_CHROME,
          MENU_FILL,
          'absolute top-4 left-1/2 flex -translate-x-1/2 items-center gap-1 p-1.5 shadow-[0_12px_40px_rgb(0_0_0/0.55)] transition-[opacity,scale,margin] duration-180',
        )}
        style={{
          opacity: open ? 1 : 0,
          scale: open ? '1' : '0.97',
          marginTop: open ? 0 : -8,
          pointerEvents: open ? 'auto' : 'none',
          zIndex: layerZ('menuBar'),
        }}
      >
        <img src="/brand/logo-round.png" alt="" className="size-8 rounded-full" />
        {width >= 1400 && <span className="px-1 font-display text-[15px] font-bold">Orvane</span>}
        <span className="mx-1 h-6 w-px bg-line" />
        <Button
          variant="ghost"
          aria-pressed={bigMap}
          aria-label="Bản đồ"
          title="Bản đồ"
          className={cn('h-9 rounded-[10px] text-[14px] font-medium', narrow ? 'px-2.5' : 'px-3', bigMap && 'bg-amber/15 text-amber')}
          onClick={() => commands.setOverlayBigMap(!bigMap).catch(() => {})}
        >
          <Icon name="map" size={16} />
          {!narrow && <span>Bản đồ</span>}
        </Button>
        {available.map(button)}
        <span className="mx-1 h-6 w-px bg-line" />
        <Button
          variant="ghost"
          disabled={bigMap}
          aria-label="Báo lỗi"
          title="Báo lỗi"
          className={cn('h-9 rounded-[10px] text-[14px] font-medium', narrow ? 'px-2.5' : 'px-3')}
          onClick={() => setReport(true)}
        >
          <Icon name="warning" size={16} />
          {width >= 1500 && <span>Báo lỗi</span>}
        </Button>
        <span className="mx-1 h-6 w-px bg-line" />
        <Segmented
          label="Kiểu menu"
          value={state.mode}
          options={[
            { value: 'simple', label: 'Đơn giản' },
            { value: 'detail', label: 'Chi tiết' },
          ]}
          onValueChange={switchMode}
          className="w-48"
        />
        <Button
          variant="ghost"
          size="icon"
          className="size-9 rounded-[10px]"
          aria-label="Đóng menu"
          // The menu key can be rebound; the tooltip names the bound one.
          title={`Đóng menu (${settings.hotkeys.menu} / Esc)`}
          onClick={() => commands.setOverlayMenu(false).catch(() => {})}
        >
          <Icon name="close" size={16} />
        </Button>
      </nav>
      <ReportDialog open={report} onClose={() => setReport(false)} />
    </>
  )
}
