// The server's latest kills over the game, newest first, a few seconds each.

import { useLayoutEffect, useRef, type PointerEvent } from 'react'
import type { Offset } from '../ipc/types'
import { causeInfo, killerText } from '../lib/format'
import { Icon } from '../lib/icons'
import type { KillMessage } from '../ipc/live.gen'
import type { Kept } from '../stores/live'
import { cn } from '../ui/cn'
import { PANEL_CHROME, useWindowSize } from './chrome'
import type { Box } from '../hud/placement'
import { clampFeedPos, enterFrom, enterOffset, FEED_H, FEED_W, isFading, standingKills, victimText } from './killFeed'
import { clearTop } from './lane'
import { Isolate } from '../ui/isolate'

export interface KillFeedProps {
  kills: readonly Kept<KillMessage>[]
  now: number
  edit: boolean
  pos: Offset
  onPos: (pos: Offset) => void
  /** Cards at the top that the feed moves below rather than lie under (not while it is placed). */
  avoid?: readonly Box[]
}

const GLIDE = 'transform 240ms cubic-bezier(0.2,0.8,0.2,1), opacity 700ms'

export function KillFeed({ kills, now, edit, pos, onPos, avoid = [] }: KillFeedProps) {
  const { width, height } = useWindowSize()
  const placed = clampFeedPos(pos, width, height)
  const top = edit ? placed.y : clearTop({ x: width / 2 + placed.x - FEED_W / 2, y: placed.y, w: FEED_W, h: FEED_H }, avoid)
  const shown = { x: placed.x, y: top }
  const entries = standingKills(kills, now, edit)
  const feed = useRef<HTMLDivElement>(null)
  const tops = useRef(new Map<string, number>())
  const drag = useRef<{ x: number; y: number; from: Offset } | null>(null)

  // Entries that stay glide to their new row instead of jumping.
  useLayoutEffect(() => {
    const root = feed.current
    if (!root) return
    const next = new Map<string, number>()
    for (const el of root.querySelectorAll<HTMLElement>('[data-kill]')) {
      const id = el.dataset.kill!
      const top = el.offsetTop
      next.set(id, top)
      const old = tops.current.get(id)
      if (old === undefined || old === top) continue
      el.style.transition = 'none'
      el.style.transform = `translateY(${old - top}px)`
      void el.offsetHeight
      el.style.transition = GLIDE
      el.style.transform = ''
    }
    tops.current = next
  })

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (!edit) return
    e.currentTarget.setPointerCapture(e.pointerId)
    drag.current = { x: e.clientX, y: e.clientY, from: placed }
  }
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current
    if (!d) return
    const box = e.currentTarget.getBoundingClientRect()
    onPos(
      clampFeedPos(
        { x: d.from.x + e.clientX - d.x, y: d.from.y + e.clientY - d.y },
        width,
        height,
        box.width || undefined,
        box.height || undefined,
      ),
    )
  }
  const endDrag = () => {
    drag.current = null
  }

  const from = enterOffset[enterFrom(shown, width, height)]
  return (
    <div
      ref={feed}
      data-block="Kill feed"
      aria-label="Kill feed"
      className={cn(
        'absolute flex -translate-x-1/2 flex-col items-center gap-1.5',
        edit
          ? 'pointer-events-auto min-h-16 min-w-72 cursor-move rounded-2xl p-3 outline-2 outline-offset-4 outline-amber outline-dashed'
          : 'pointer-events-none',
      )}
      style={{ left: width / 2 + shown.x, top: shown.y, transition: edit ? undefined : 'top 200ms' }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
    >
      {edit && (
        <span className="pill absolute -top-3 left-1/2 -translate-x-1/2 border-amber/60 bg-ink text-amber">
          <Icon name="move" size={12} /> Kill feed
        </span>
      )}
      {entries.map((kill) => {
        const cause = causeInfo(kill.cause)
        return (
          <div
            key={kill.id}
            data-kill={kill.id}
            className={cn(PANEL_CHROME, 'flex items-center gap-2 px-3 py-1.5 text-[13px] whitespace-nowrap')}
            style={{
              opacity: isFading(kill, now, edit) ? 0 : 1,
              transition: GLIDE,
              animation: 'o-kill-in 240ms ease-out',
              ['--kill-from' as string]: from,
            }}
          >
            <span className="font-semibold">
              <Isolate>{killerText(kill)}</Isolate>
            </span>
            <Icon name={cause.icon} size={14} className="text-amber" aria-label={cause.label} />
            <span className="font-semibold">
              <Isolate>{victimText(kill.victim)}</Isolate>
            </span>
            {typeof kill.battle === 'string' && (
              <span className="pill border-amber/40 bg-amber/12 text-[11px] text-amber">trong đấu trường</span>
            )}
          </div>
        )
      })}
    </div>
  )
}
