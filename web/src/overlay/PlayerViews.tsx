// What the overlay draws from the own player and the people around: the blocks, the big map
// and the prime toasts. Each follows the live state itself, so a position re-renders these,
// not the whole overlay root.

import type { MinimapSettings } from '../ipc/types'
import { BigMap, type BigMapProps } from '../map/BigMap'
import type { Route } from '../map/model'
import { useCallback } from 'react'
import { samplePlayer, type PlayerLike } from '../hud/vitals'
import type { LiveState } from '../stores/live'
import { useLivePart, useLiveSelect } from '../stores/liveStore'
import { Blocks, type BlocksProps } from './Blocks'
import { mapLayers } from './rootRules'
import { usePrimeToasts } from './zoneToasts'

/** Who the maps draw, re-picked only when the people, the zones or the switches change. */
function useMapLayers(minimap: MinimapSettings, partyRoute: Route, partyNext: number) {
  const pick = useCallback((state: LiveState) => mapLayers(state, minimap, partyRoute, partyNext), [minimap, partyRoute, partyNext])
  return useLiveSelect(pick)
}

export interface PartyRoute {
  partyRoute: Route
  partyNext: number
}

export function PlayerBlocks({ partyRoute, partyNext, ...props }: Omit<BlocksProps, 'me' | 'shownMe' | 'layers'> & PartyRoute) {
  const me = useLivePart('me')
  const layers = useMapLayers(props.settings.overlay.minimap, partyRoute, partyNext)
  return <Blocks {...props} me={me} shownMe={(props.inGame ? me : samplePlayer) as PlayerLike} layers={layers} />
}

type BigMapOwnProps = Omit<BigMapProps, 'me' | 'friends' | 'party' | 'clan' | 'aiZones'>

export function PlayerBigMap({ partyRoute, partyNext, minimap, inGame, ...props }: BigMapOwnProps & PartyRoute & { minimap: MinimapSettings; inGame: boolean }) {
  const me = useLivePart('me')
  const layers = useMapLayers(minimap, partyRoute, partyNext)
  return <BigMap {...props} me={inGame ? me : null} friends={layers.friends} party={layers.party} clan={layers.clan} aiZones={layers.aiZones} />
}

export function PrimeToasts({ enabled }: { enabled: boolean }) {
  usePrimeToasts(useLivePart('me'), enabled)
  return null
}
