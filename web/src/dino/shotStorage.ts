// Rendered dino thumbnails kept in the browser storage across runs. That storage is shared with
// the overlay's waypoint route and panel positions, so thumbnails are bounded: at most
// SHOT_LIMIT of them and SHOT_BUDGET characters in all, least recently used first out, and a
// thumbnail is only kept while HEADROOM characters stay free for everything else.

export const SHOT_PREFIX = 'dino-shot:v1:'
/** Use order of the kept thumbnails, oldest first (not under the prefix, so never read as one). */
export const SHOT_INDEX = 'dino-shot-index:v1'
const PROBE = 'dino-shot-probe'

export const SHOT_LIMIT = 64
export const SHOT_BUDGET = 1_500_000
export const HEADROOM = 64 * 1024

export interface ShotStorageOptions {
  limit?: number
  budget?: number
  headroom?: number
}

function storageOf(): Storage | null {
  try {
    return globalThis.localStorage ?? null
  } catch {
    return null
  }
}

export class ShotStorage {
  private readonly limit: number
  private readonly budget: number
  private readonly headroom: number

  constructor(
    private readonly storage: () => Storage | null = storageOf,
    { limit = SHOT_LIMIT, budget = SHOT_BUDGET, headroom = HEADROOM }: ShotStorageOptions = {},
  ) {
    this.limit = limit
    this.budget = budget
    this.headroom = headroom
  }

  /** The thumbnail under `key`, or null; a storage error counts as absent. */
  get(key: string): string | null {
    try {
      const storage = this.storage()
      const full = SHOT_PREFIX + key
      const found = storage?.getItem(full) ?? null
      if (storage && found !== null) this.saveOrder(storage, [...this.order(storage).filter((k) => k !== full), full])
      return found
    } catch {
      return null
    }
  }

  /** Keeps a thumbnail if it fits within the bounds; false when it was not kept. */
  put(key: string, dataUrl: string): boolean {
    const storage = this.storage()
    if (!storage) return false
    const full = SHOT_PREFIX + key
    try {
      if (full.length + dataUrl.length > this.budget) return false
      const order = this.order(storage).filter((k) => k !== full)
      // Room for the new one within the count and the budget.
      let used = order.reduce((sum, k) => sum + k.length + (storage.getItem(k)?.length ?? 0), 0)
      while (order.length > 0 && (order.length + 1 > this.limit || used + full.length + dataUrl.length > this.budget)) {
        const old = order.shift()!
        used -= old.length + (storage.getItem(old)?.length ?? 0)
        storage.removeItem(old)
      }
      order.push(full)
      if (!this.write(storage, order, () => storage.setItem(full, dataUrl))) return false
      // Everything else in the storage still needs room: give up thumbnails, oldest first,
      // until it has.
      while (!this.hasHeadroom(storage)) {
        const old = order.shift()
        if (old === undefined) break
        storage.removeItem(old)
        this.saveOrder(storage, order)
      }
      return order.includes(full)
    } catch {
      return false
    }
  }

  /** The kept keys, oldest first; thumbnails that the index does not know (older runs) go first. */
  private order(storage: Storage): string[] {
    let listed: string[] = []
    try {
      const parsed: unknown = JSON.parse(storage.getItem(SHOT_INDEX) ?? '[]')
      if (Array.isArray(parsed)) listed = parsed.filter((k): k is string => typeof k === 'string')
    } catch {
      // A damaged index is rebuilt from the keys.
    }
    const present = new Set<string>()
    for (let i = 0; i < storage.length; i++) {
      const k = storage.key(i)
      if (k?.startsWith(SHOT_PREFIX)) present.add(k)
    }
    const known = listed.filter((k) => present.has(k))
    const unknown = [...present].filter((k) => !known.includes(k)).sort()
    return [...unknown, ...known]
  }

  private saveOrder(storage: Storage, order: string[]) {
    try {
      storage.setItem(SHOT_INDEX, JSON.stringify(order))
    } catch {
      // Without the index, the next run rebuilds it from the keys.
    }
  }

  /** Writes the thumbnail and the index, dropping old thumbnails while the storage is full. */
  private write(storage: Storage, order: string[], store: () => void): boolean {
    for (;;) {
      try {
        store()
        storage.setItem(SHOT_INDEX, JSON.stringify(order))
        return true
      } catch {
        if (order.length <= 1) {
          storage.removeItem(order[0])
          order.length = 0
          this.saveOrder(storage, order)
          return false
        }
        storage.removeItem(order.shift()!)
      }
    }
  }

  private hasHeadroom(storage: Storage): boolean {
    try {
      storage.setItem(PROBE, 'x'.repeat(this.headroom))
      return true
    } catch {
      return false
    } finally {
      try {
        storage.removeItem(PROBE)
      } catch {
        // Nothing was written.
      }
    }
  }
}

export const shotStorage = new ShotStorage()
