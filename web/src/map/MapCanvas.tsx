// The one drawing component of the maps: a square canvas in its shape with
// compass letters, a navigation pill towards the next waypoint and a border.
// It redraws at most once per 16 ms, and only while something changes; a marker gliding by itself
// on the page's beat.

import { useEffect, useMemo, useRef, type CSSProperties, type RefObject } from 'react'
import { cn } from '../ui/cn'
import { newLabelState, paint, type MapAiZone, type MapParty, type MapPerson, type MarkerStyle, type PaintInput } from './draw'
import { loadMapData, measure, subscribeMapData, type MapPoint, type Route } from './model'
import { Tracker, type Target } from './tween'
import { makeView, type MapShape, type MapView } from './view'
import { distanceText, routeColors } from './text'
import { useSameContent } from '../lib/same'
import { beatIn, PUMP_SLOWEST_STEP_MS } from '../lib/framePump'

export interface OwnRecord {
  pos?: { nx: number; ny: number; yaw: number } | null
}

export interface MapCanvasProps {
  me: OwnRecord | null | undefined
  friends?: readonly MapPerson[]
  size: number
  zoom: number
  zones?: boolean
  showFriends?: boolean
  center?: MapPoint | null
  dot?: number
  marker?: MarkerStyle | string
  route?: Route
  next?: number
  party?: MapParty | null
  clan?: readonly MapPerson[]
  aiZones?: readonly MapAiZone[]
  hover?: MapPoint | null
  round?: boolean
  hex?: boolean
  letters?: boolean
  border?: boolean
  /** Receives the view of every drawn frame, so that pointer work uses what the player sees. */
  viewRef?: RefObject<MapView | null>
  className?: string
}

const FRAME_MS = 16
/**
 * The step of a marker gliding by itself: the pump's slowest beat, on which the HUD's ornaments
 * move. Each step of the map is one more composition of the whole overlay on software GL; drawn
 * as often as a half-pixel step came (up to every frame), the map alone composed the overlay
 * twice as often as the honeycomb HUD did.
 */
export const GLIDE_STEP_MS = PUMP_SLOWEST_STEP_MS
/**
 * Pixels a marker moves before a frame shows it. Half a pixel still glides smoothly (the textures
 * and markers are drawn between pixels); each draw costs the overlay a repaint of the whole map,
 * and a walk seen at a quarter pixel drew about twice as often.
 */
const VISIBLE_STEP = 0.5
export const LABEL_FONT = '600 12px "Be Vietnam Pro"'
const HEX_CLIP = 'polygon(50% 0, 93.3% 25%, 93.3% 75%, 50% 100%, 6.7% 75%, 6.7% 25%)'
const EMPTY: never[] = []

/** The markers to follow: me, then friends, party mates and clan mates that are in the game. */
export function trackedTargets(
  me: OwnRecord | null | undefined,
  friends: readonly MapPerson[],
  mates: readonly MapPerson[],
  clan: readonly MapPerson[],
): Map<string, Target> {
  const out = new Map<string, Target>()
  const add = (key: string, pos: MapPerson['pos']) => {
    if (pos) out.set(key, { x: pos.nx, y: pos.ny, angle: pos.yaw })
  }
  if (me) add('me', me.pos)
  for (const f of friends) if (f.online && f.steamId !== undefined) add(f.steamId, f.pos)
  for (const m of mates) if (m.online) add(`m:${m.steamId}`, m.pos)
  for (const c of clan) if (c.online) add(`c:${c.steamId}`, c.pos)
  return out
}

const markerStyle = (m: string | undefined): MarkerStyle => (m === 'triangle' || m === 'dot' ? m : 'arrow')

export function MapCanvas(props: MapCanvasProps) {
  const {
    me,
    friends = EMPTY,
    size,
    zoom,
    zones = false,
    showFriends = false,
    center = null,
    dot = 1,
    route = EMPTY,
    next = 0,
    party = null,
    clan = EMPTY,
    aiZones = EMPTY,
    hover = null,
    round = false,
    hex = false,
    letters = true,
    border = false,
  } = props
  const shape: MapShape = hex ? 'hex' : round ? 'round' : 'square'
  const marker = markerStyle(props.marker)
  const canvasRef = useRef<HTMLCanvasElement>(null)

  // What the frame loop reads; replaced on every render so the loop sees the latest inputs.
  const inputs = useRef({ size, zoom, zones, showFriends, center, dot, marker, route, next, party, clan, aiZones, hover, shape, friends, letters })
  inputs.current = { size, zoom, zones, showFriends, center, dot, marker, route, next, party, clan, aiZones, hover, shape, friends, letters }
  const viewRef = useRef(props.viewRef)
  viewRef.current = props.viewRef

  // Per-canvas state, from mount to unmount.
  const loop = useMemo(() => {
    const tracker = new Tracker()
    const labels = newLabelState()
    let dirty = true
    let frame = 0
    let lastDraw = -Infinity
    let drawn = tracker.snapshot()
    let nap: ReturnType<typeof setTimeout> | undefined
    let fontReady = typeof document === 'undefined' || !document.fonts
    let alive = true

    const draw = (now: number) => {
      const canvas = canvasRef.current
      // Kept in the processor's memory: a canvas the engine draws through GL makes every frame the
      // overlay composes dearer on software rendering, even frames where the map stood still;
      // a redraw of the map costs a little more this way, and the map redraws a few times a second.
      const ctx = canvas?.getContext('2d', { willReadFrequently: true })
      if (!canvas || !ctx) return false
      const i = inputs.current
      const ratio = Math.min(2, window.devicePixelRatio || 1)
      const pixels = Math.round(i.size * ratio)
      if (canvas.width !== pixels || canvas.height !== pixels) {
        canvas.width = pixels
        canvas.height = pixels
      }
      const me = tracker.get('me')
      const view = makeView(i.size, i.zoom, i.center ?? (me ? { x: me.x, y: me.y } : { x: 0.5, y: 0.5 }))
      const input: PaintInput = { ...i, view, ratio, tracker, party: i.party }
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0)
      const fading = paint(ctx, input, labels, now)
      if (viewRef.current) viewRef.current.current = view
      return fading
    }

    const tick = (now: number) => {
      frame = 0
      // Until the web font is in, nothing is drawn; its arrival asks for the first frame.
      if (!alive || !fontReady) return
      const moving = tracker.advance(now)
      // A gliding marker is drawn again once it has moved a visible step, and at the end of its
      // glide wherever it came to rest; a slow walk on a zoomed-out map costs a few draws a
      // second instead of one every frame. What the map shows changing (a zoom, a route, the
      // map's pictures) is drawn at the next frame.
      const i = inputs.current
      const k = i.size * i.zoom
      const glided = tracker.shift(drawn, k) >= (moving ? VISIBLE_STEP : Number.MIN_VALUE)
      if ((dirty && now - lastDraw >= FRAME_MS) || (!dirty && glided && now - lastDraw >= GLIDE_STEP_MS - FRAME_MS)) {
        lastDraw = now
        dirty = draw(now)
        drawn = tracker.snapshot()
      } else if (!dirty && glided) {
        // A glide step drawn a moment ago: the next one waits for its beat.
        sleepUntil(beatIn(GLIDE_STEP_MS, now))
        return
      }
      if (dirty) {
        request()
      } else if (moving) {
        // Sleep until the next visible step, on the beat, instead of waking every frame for nothing.
        sleepUntil(Math.max(tracker.nextStepIn(now, k, VISIBLE_STEP), beatIn(GLIDE_STEP_MS, now)))
      }
    }

    // Each glide step is drawn at the first frame after the page's beat, together with the HUD's
    // ornaments that the frame pump steps on it: one composition of the window for both.
    const sleepUntil = (wait: number) => {
      clearTimeout(nap)
      nap = setTimeout(request, wait)
    }

    const request = () => {
      if (!frame && alive) frame = requestAnimationFrame(tick)
    }

    return {
      tracker,
      markDirty() {
        dirty = true
        request()
      },
      wake: request,
      fontArrived() {
        fontReady = true
        labels.widths.clear()
        dirty = true
        request()
      },
      stop() {
        alive = false
        clearTimeout(nap)
        if (frame) cancelAnimationFrame(frame)
        frame = 0
      },
    }
  }, [])

  useEffect(() => {
    loadMapData()
    const off = subscribeMapData(loop.markDirty)
    // Labels are measured in the web font: the first draw waits for it, and its arrival
    // re-measures every label.
    if (typeof document !== 'undefined' && document.fonts) {
      document.fonts.load(LABEL_FONT).then(loop.fontArrived, loop.fontArrived)
    }
    loop.markDirty()
    return () => {
      off()
      loop.stop()
    }
  }, [loop])

  const mates = party?.mates ?? EMPTY
  useEffect(() => {
    // No redraw is forced: a marker that came or went, or moved a visible step, draws the frame.
    loop.tracker.update(trackedTargets(me, friends, mates, clan), performance.now())
    loop.wake()
  }, [loop, me?.pos, friends, mates, clan])

  // Compared by content, so a caller that builds new lists on every render redraws nothing.
  const routeKey = useSameContent(route)
  const partyKey = useSameContent(party ? [party.route, party.next, party.mates.map((m) => [m.steamId, !!m.leader])] : null)
  const aiKey = useSameContent(aiZones.map((z) => [z.nx, z.ny, z.radiusM, z.name]))
  const centerKey = center ? `${center.x},${center.y}` : ''
  const hoverKey = hover ? `${hover.x},${hover.y}` : ''
  useEffect(loop.markDirty, [loop, size, zoom, zones, showFriends, centerKey, dot, routeKey, next, partyKey, hoverKey, aiKey, marker, hex, round])

  const radius = round ? '50%' : hex ? undefined : 14
  const boxStyle: CSSProperties = { width: size, height: size }
  const shapeStyle: CSSProperties = { borderRadius: radius, clipPath: hex ? HEX_CLIP : undefined }

  return (
    <div data-slot="map-canvas" className={cn('relative select-none', props.className)} style={boxStyle}>
      <canvas ref={canvasRef} className="absolute inset-0 block" style={{ ...shapeStyle, width: size, height: size }} />
      {letters && <CompassLetters size={size} hex={hex} />}
      <NavigationPill me={me} route={route} next={next} party={party} />
      {border && <Border hex={hex} radius={radius} />}
    </div>
  )
}

function CompassLetters({ size, hex }: { size: number; hex: boolean }) {
  const fontSize = Math.max(11, Math.round(size / 55))
  const style: CSSProperties = {
    position: 'absolute',
    color: 'white',
    fontFamily: 'var(--font-display)',
    fontWeight: 800,
    lineHeight: 1,
    fontSize,
    WebkitTextStroke: '2.5px rgb(6 20 18 / 0.9)',
    paintOrder: 'stroke fill',
  }
  const vertical = hex ? 12 : 6
  const side = hex ? '10%' : 6
  return (
    <div aria-hidden className="pointer-events-none absolute inset-0">
      <span style={{ ...style, top: vertical, left: '50%', transform: 'translateX(-50%)' }}>N</span>
      <span style={{ ...style, right: side, top: '50%', transform: 'translateY(-50%)' }}>E</span>
      <span style={{ ...style, bottom: vertical, left: '50%', transform: 'translateX(-50%)' }}>S</span>
      <span style={{ ...style, left: side, top: '50%', transform: 'translateY(-50%)' }}>W</span>
    </div>
  )
}

function NavigationPill({ me, route, next, party }: { me: OwnRecord | null | undefined; route: Route; next: number; party: MapParty | null }) {
  const pos = me?.pos
  const own = route.length > 0
  const list = own ? route : (party?.route ?? EMPTY)
  if (!pos || list.length === 0) return null
  const index = Math.min(Math.max(0, own ? next : (party?.next ?? 0)), list.length - 1)
  const { meters, deg } = measure({ x: pos.nx, y: pos.ny }, list[index])
  const color = own ? routeColors.own : routeColors.party
  const distance = distanceText(meters)
  const label = `${own ? 'Điểm' : 'Điểm của chủ party'} ${index + 1} cách ${distance}`
  return (
    <div
      data-slot="map-nav"
      aria-label={label}
      // Its own width, not what is left right of the middle: in a small map that cut the distance in two.
      className="pointer-events-none absolute left-1/2 flex w-max -translate-x-1/2 items-center gap-1.5 rounded-full bg-ink/85 px-2.5 py-1 text-[11px] font-semibold whitespace-nowrap text-bone shadow"
      style={{ bottom: 24 }}
    >
      <svg viewBox="0 0 24 24" width={12} height={12} style={{ transform: `rotate(${deg}deg)` }} aria-hidden>
        <polygon points="12,2 19,21 12,17 5,21" fill={color} />
      </svg>
      <span>{distance}</span>
      {list.length > 1 && (
        <span className="text-mute">
          {index + 1}/{list.length}
        </span>
      )}
    </div>
  )
}

function Border({ hex, radius }: { hex: boolean; radius: string | number | undefined }) {
  if (hex) {
    return (
      <svg aria-hidden className="pointer-events-none absolute inset-0 h-full w-full" viewBox="0 0 100 100" preserveAspectRatio="none">
        <polygon
          points="50,0.8 92.6,25.4 92.6,74.6 50,99.2 7.4,74.6 7.4,25.4"
          fill="none"
          stroke="rgb(239 230 198 / 0.7)"
          strokeWidth={2}
          vectorEffect="non-scaling-stroke"
        />
      </svg>
    )
  }
  return <div aria-hidden className="pointer-events-none absolute inset-0 border-2 border-bone/70" style={{ borderRadius: radius }} />
}
