// The big map of big-map mode: a square map in a framed panel with its own
// zoom and pan, the nearest AI zone, a legend and the mouse gestures that
// edit the player's waypoint route. Every gesture works on the view as it was
// last drawn, so a click lands where the player saw the map, also while the
// view follows a moving player.

import { useRef, useState, type MouseEvent, type PointerEvent, type WheelEvent } from 'react'
import { webApi } from '../ipc/webApi'
import { Button } from '../ui/button'
import { cn } from '../ui/cn'
import { COLORS, type MapAiZone, type MapParty, type MapPerson } from './draw'
import { MapCanvas, type OwnRecord } from './MapCanvas'
import { measure, toggleWaypoint, type MapPoint, type Route } from './model'
import { metreText } from './text'
import { dragCentre, hitRoute, makeView, toMap, wheelZoom, type MapView } from './view'
import { formatNumber } from '../lib/number'

export interface NearestAiZone {
  zone: MapAiZone
  meters: number
  inside: boolean
}

/** The AI zone whose rim is nearest, measured from the position. */
export function nearestAiZone(zones: readonly MapAiZone[] | null | undefined, position: MapPoint | null | undefined): NearestAiZone | undefined {
  if (!zones || zones.length === 0 || !position) return undefined
  let best: { zone: MapAiZone; d: number } | undefined
  for (const zone of zones) {
    const d = measure(position, { x: zone.nx, y: zone.ny }).meters - zone.radiusM
    if (!best || d < best.d) best = { zone, d }
  }
  return best && { zone: best.zone, meters: Math.max(0, best.d), inside: best.d <= 0 }
}

/** Shares the route with the party; the caller does not read the reply. */
export function uploadRoute(route: Route) {
  return webApi('PUT', '/api/me/route', { points: route.map((p) => ({ x: p.x, y: p.y })) })
}

export const DRAG_THRESHOLD = 4

export interface BigMapRecord extends OwnRecord {
  dino?: { class?: string } | null
}

export interface BigMapProps {
  shown: boolean
  me: BigMapRecord | null | undefined
  friends?: readonly MapPerson[]
  party?: MapParty | null
  clan?: readonly MapPerson[]
  aiZones?: readonly MapAiZone[]
  size: number
  zones?: boolean
  showFriends?: boolean
  dot?: number
  marker?: string
  border?: boolean
  closeKey: string
  route: Route
  next: number
  onRoute: (route: Route) => void
}

interface Drag {
  x: number
  y: number
  centre: MapPoint
  moved: boolean
}

export function BigMap(props: BigMapProps) {
  const { shown, me, size, route, onRoute, clan = [], party = null } = props
  const [zoom, setZoom] = useState(1)
  const [center, setCenter] = useState<MapPoint | null>(null)
  const [hover, setHover] = useState<MapPoint | null>(null)
  const drag = useRef<Drag | null>(null)
  const drawn = useRef<MapView | null>(null)
  const pos = me?.pos

  // The view the player is looking at: the last one drawn, else what the next draw will show.
  const view = (): MapView =>
    drawn.current ?? makeView(size, zoom, center ?? (pos ? { x: pos.nx, y: pos.ny } : { x: 0.5, y: 0.5 }))

  const local = (e: { clientX: number; clientY: number; currentTarget: Element }) => {
    const box = e.currentTarget.getBoundingClientRect()
    return { x: e.clientX - box.left, y: e.clientY - box.top, w: box.width || size, h: box.height || size }
  }

  const onWheel = (e: WheelEvent<HTMLDivElement>) => {
    const p = local(e)
    const next = wheelZoom(view(), p.x / p.w - 0.5, p.y / p.h - 0.5, e.deltaY < 0)
    setZoom(next.zoom)
    setCenter(next.centre)
  }

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return
    e.currentTarget.setPointerCapture?.(e.pointerId)
    const p = local(e)
    const v = view()
    drag.current = { x: p.x, y: p.y, centre: { x: v.cx, y: v.cy }, moved: false }
  }

  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const p = local(e)
    const d = drag.current
    if (!d) {
      setHover({ x: p.x, y: p.y })
      return
    }
    if (!d.moved && Math.hypot(p.x - d.x, p.y - d.y) < DRAG_THRESHOLD) return
    d.moved = true
    setCenter(dragCentre(d.centre, p.x - d.x, p.y - d.y, size, view().zoom))
  }

  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return
    const d = drag.current
    drag.current = null
    if (!d || d.moved) return
    const p = local(e)
    const v = view()
    onRoute(toggleWaypoint(route, toMap(v, p.x, p.y), hitRoute(v, route, p.x, p.y), e.shiftKey))
  }

  const onContextMenu = (e: MouseEvent<HTMLDivElement>) => {
    e.preventDefault()
    const p = local(e)
    const hit = hitRoute(view(), route, p.x, p.y)
    if (hit >= 0) onRoute(route.filter((_, i) => i !== hit))
  }

  const nearest = nearestAiZone(props.aiZones, pos ? { x: pos.nx, y: pos.ny } : null)
  const clanColor = clan[0]?.color || COLORS.clan

  return (
    <div
      data-slot="big-map"
      aria-hidden={!shown}
      className={cn(
        'fixed top-1/2 left-1/2 z-30 -translate-x-1/2 -translate-y-1/2 rounded-[18px] border bg-ink/85 p-2 shadow-2xl',
        'transition-[opacity,scale] duration-200 ease-out',
        shown ? 'pointer-events-auto scale-100 opacity-100' : 'pointer-events-none scale-95 opacity-0',
        props.border ? 'border-line' : 'border-transparent',
      )}
    >
      <div
        className="relative cursor-crosshair touch-none"
        style={{ width: size, height: size }}
        onWheel={onWheel}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={() => {
          drag.current = null
        }}
        onPointerLeave={() => setHover(null)}
        onContextMenu={onContextMenu}
      >
        <MapCanvas
          me={me}
          friends={props.friends}
          size={size}
          zoom={zoom}
          center={center}
          hover={hover}
          zones={props.zones}
          showFriends={props.showFriends}
          dot={props.dot}
          marker={props.marker}
          route={route}
          next={props.next}
          party={party}
          clan={clan}
          aiZones={props.aiZones}
          letters
          viewRef={drawn}
        />
        {nearest && pos && (
          <div className="pointer-events-none absolute top-3 left-3 flex items-center gap-2 rounded-full bg-ink/85 px-3 py-1.5 text-xs font-semibold text-bone">
            <span className="size-2 rounded-full" style={{ background: COLORS.aiDot }} />
            <span>
              Bạn · {me?.dino?.class ?? ''} ·{' '}
              {nearest.inside
                ? `đang trong "${nearest.zone.name ?? ''}"`
                : `cách "${nearest.zone.name ?? ''}" ${metreText(nearest.meters)}`}
            </span>
          </div>
        )}
        {/* One swatch a line: a row of three reached the navigation pill centred above the bottom edge. */}
        <div data-slot="big-map-legend" className="pointer-events-none absolute bottom-3 left-3 flex flex-col gap-1 rounded-[12px] bg-ink/85 px-3 py-1.5 text-xs text-bone">
          <Swatch color={COLORS.friend} label="Bạn bè" />
          {party && <Swatch color={COLORS.party} label="Party" />}
          {clan.length > 0 && <Swatch color={clanColor} fill={COLORS.dark} label="Clan" />}
        </div>
      </div>
      {/* As wide as the map, so the panel keeps its place when the buttons come and go. */}
      <div className="mt-2 flex items-center gap-3 px-1 text-xs text-mute" style={{ width: size }}>
        <p className="flex-1">
          Bấm để đặt điểm đến · Shift+bấm để thêm điểm · bấm lại điểm hoặc chuột phải để bỏ · cuộn để thu phóng · kéo để di
          chuyển · Esc hoặc {props.closeKey} để đóng
        </p>
        {route.length > 0 && (
          <Button size="sm" variant="ghost" onClick={() => onRoute([])}>
            Xoá lộ trình
          </Button>
        )}
        <span data-slot="big-map-zoom" className="tabular-nums text-bone">
          ×{formatNumber(zoom, 1, 1)}
        </span>
        <Button size="sm" onClick={() => setCenter(null)}>
          Về vị trí của tôi
        </Button>
      </div>
    </div>
  )
}

function Swatch({ color, fill, label }: { color: string; fill?: string; label: string }) {
  return (
    <span className="flex items-center gap-1.5">
      <span className="size-2.5 rounded-full border-2" style={{ borderColor: color, background: fill ?? color }} />
      {label}
    </span>
  )
}
