// The player's route over the game: kept in local storage, shared with the party
// while leading it, and the next point to head for followed from the own position.

import { useCallback, useEffect, useRef, useState } from 'react'
import { uploadRoute } from '../map/BigMap'
import { nextWaypointIndex, readWaypoints, writeWaypoints, type Route } from '../map/model'
import { sameContent, useSameContent } from '../lib/same'
import type { LiveState } from '../stores/live'
import { useLiveSelect } from '../stores/liveStore'

export const ROUTE_UPLOAD_DELAY = 300

function readStoredRoute(): Route {
  try {
    return readWaypoints((key) => localStorage.getItem(key))
  } catch {
    return []
  }
}

/** The player's own route, read from storage once and stored on every change. */
export function useOwnRoute(): [Route, (next: Route) => void] {
  const [route, setRoute] = useState<Route>(readStoredRoute)
  const onRoute = useCallback((next: Route) => {
    setRoute(next)
    writeWaypoints(localStorage, next)
  }, [])
  return [route, onRoute]
}

/** Shares the route with the party while leading it, once the route has been still for 300 ms. */
export function useRouteUpload(route: Route, leader: boolean): void {
  const shared = useSameContent(route)
  useEffect(() => {
    if (!leader) return
    const timer = setTimeout(() => uploadRoute(shared).catch(() => {}), ROUTE_UPLOAD_DELAY)
    return () => clearTimeout(timer)
  }, [shared, leader])
}

function ownPosition(state: LiveState): { x: number; y: number } | null {
  const me = state.me
  return me !== null && me.online !== false ? { x: me.pos.nx, y: me.pos.ny } : null
}

/**
 * The index of the next waypoint of `route`, reset when the route changes. It follows every
 * own position as it arrives, and the caller re-renders only when the index moves on.
 */
export function useNextWaypoint(route: Route): number {
  const memory = useRef({ route, index: 0 })
  const follow = useCallback(
    (state: LiveState) => {
      if (!sameContent(memory.current.route, route)) memory.current = { route, index: 0 }
      memory.current.index = nextWaypointIndex(route, ownPosition(state), memory.current.index)
      return memory.current.index
    },
    [route],
  )
  return useLiveSelect(follow)
}
