// Rendered thumbnails of a species in a palette: one render per species and palette per page,
// kept in memory and in the browser storage, so later runs paint them without loading 3D code.

import { useEffect, useState } from 'react'
import { findSpecies, loadDinoCatalog } from './assets'
import { paletteOf, type SkinPalette } from './palettes'
import { shotStorage } from './shotStorage'

const requests = new Map<string, Promise<string | null>>()
const results = new Map<string, string>()

export const snapshotKey = (species: string, palette: SkinPalette | undefined) =>
  `${species}|${palette === undefined ? '' : JSON.stringify(palette)}`

/** The engine bundle, loaded on first use. */
export const loadEngine = () => import('./engine')

/** The thumbnail as a data URL, or null when none can be made. */
export function dinoSnapshot(species: string, palette: SkinPalette): Promise<string | null> {
  const key = snapshotKey(species, palette)
  const known = requests.get(key)
  if (known) return known
  const stored = finishedSnapshot(species, palette)
  if (stored !== undefined) return Promise.resolve(stored)
  const request = (async () => {
    try {
      const [catalog, engine] = await Promise.all([loadDinoCatalog(), loadEngine()])
      const entry = findSpecies(catalog, species)
      if (!entry) return null
      const image = await engine.snapshotDino(entry, engine.toPalette(palette))
      shotStorage.put(key, image)
      return image
    } catch {
      return null
    }
  })()
  requests.set(key, request)
  void request.then((image) => {
    if (image !== null) results.set(key, image)
    else if (requests.get(key) === request) requests.delete(key)
  })
  return request
}

/** A finished thumbnail from this run or an earlier one, for painting without waiting. */
export function finishedSnapshot(species: string, palette: SkinPalette): string | undefined {
  const key = snapshotKey(species, palette)
  const known = results.get(key)
  if (known !== undefined) return known
  const stored = shotStorage.get(key)
  if (stored === null) return undefined
  results.set(key, stored)
  requests.set(key, Promise.resolve(stored))
  return stored
}

/**
 * undefined while loading, null when there is no thumbnail, else its data URL. Known thumbnails
 * show on the first render.
 */
export function useDinoSnapshot(species: string, palette?: SkinPalette): string | null | undefined {
  const effective = palette ?? paletteOf(species)
  const identity = snapshotKey(species, palette)
  const [shown, setShown] = useState<{ identity: string; image: string | null | undefined }>(() => ({
    identity,
    image: finishedSnapshot(species, effective),
  }))
  useEffect(() => {
    let current = true
    void dinoSnapshot(species, effective).then((image) => {
      if (current) setShown({ identity, image })
    })
    return () => {
      current = false
    }
    // The identity key stands for the species and the given palette.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [identity])
  if (shown.identity === identity) return shown.image
  return finishedSnapshot(species, effective)
}

/** Forgets every snapshot kept in memory (tests only). */
export function resetSnapshots(): void {
  requests.clear()
  results.clear()
}
