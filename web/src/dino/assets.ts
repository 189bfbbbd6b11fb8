// The dino catalogue and its model and texture files, fetched once per page through the host's
// asset cache and shared by every caller.

import { fetchDinoAsset } from '../ipc/dinoAsset'
import { withRetry, RETRY_DELAYS } from '../ipc/webApi'
import type { OverlayColour } from './recolour'

export const CATALOG_PATH = '/assets/dino/catalog.json'
export const DETAIL_NORMAL_PATH = '/api/assets/dino/shared/T_DinoSkinDetail_5_N.png'
export const CATALOG_TIMEOUT = 30_000

/** One species of the catalogue: the files that make it up and how to place its model. */
export interface DinoEntry {
  glbModel: string
  patterns: Record<string, string>
  patternMasks?: Record<string, string>
  tmcMap?: string
  normalMap?: string
  racMap?: string
  maskMap?: string
  overlayDefaults?: OverlayColour[]
  detailScale?: number
  glbScale?: number
  glbPosition?: [number, number, number]
  previewClip?: string
}

export type DinoCatalog = Record<string, DinoEntry>

const files = new Map<string, Promise<Uint8Array>>()
const urls = new Map<string, Promise<string>>()
let catalog: Promise<DinoCatalog> | null = null

/** Shares one pending or settled request per key; a failed one is dropped so the next call asks again. */
function cached<T>(map: Map<string, Promise<T>>, key: string, load: () => Promise<T>): Promise<T> {
  const known = map.get(key)
  if (known) return known
  const request = load()
  map.set(key, request)
  request.catch(() => {
    if (map.get(key) === request) map.delete(key)
  })
  return request
}

/** The bytes of an asset path; rejects with the host's text. */
export function dinoAsset(path: string): Promise<Uint8Array> {
  return cached(files, path, () => fetchDinoAsset(path))
}

/** A blob URL of an asset's bytes, kept for the page's life. */
export function dinoAssetUrl(path: string): Promise<string> {
  return cached(urls, path, async () => URL.createObjectURL(new Blob([(await dinoAsset(path)) as BlobPart])))
}

export function loadDinoCatalog(): Promise<DinoCatalog> {
  if (catalog) return catalog
  let attempts = 0
  const attempt = () => {
    // A request that timed out may still hang; a retry asks the host anew instead of joining it.
    if (attempts++ > 0) files.delete(CATALOG_PATH)
    return dinoAsset(CATALOG_PATH)
  }
  const loading = withRetry(attempt, { timeout: CATALOG_TIMEOUT, delays: RETRY_DELAYS }).then(
    (bytes) => JSON.parse(new TextDecoder().decode(bytes)) as DinoCatalog,
  )
  catalog = loading
  loading.catch(() => {
    if (catalog === loading) catalog = null
  })
  return loading
}

/** The entry whose key equals `species` regardless of letter case. */
export function findSpecies(catalog: DinoCatalog, species: string): DinoEntry | undefined {
  const wanted = species.toLowerCase()
  const key = Object.keys(catalog).find((k) => k.toLowerCase() === wanted)
  return key === undefined ? undefined : catalog[key]
}

/** Forgets every cached file and the catalogue (tests only). */
export function resetDinoAssets(): void {
  files.clear()
  urls.clear()
  catalog = null
}
