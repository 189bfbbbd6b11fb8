import { describe, expect, it } from 'vitest'
import { HEADROOM, SHOT_INDEX, SHOT_PREFIX, ShotStorage } from './shotStorage'

/** A Storage with a quota in characters (keys and values), as browsers count it. */
class QuotaStorage implements Storage {
  private items = new Map<string, string>()
  constructor(private quota: number) {}
  get length() {
    return this.items.size
  }
  used() {
    let n = 0
    for (const [k, v] of this.items) n += k.length + v.length
    return n
  }
  clear() {
    this.items.clear()
  }
  getItem(key: string) {
    return this.items.get(key) ?? null
  }
  key(i: number) {
    return [...this.items.keys()][i] ?? null
  }
  removeItem(key: string) {
    this.items.delete(key)
  }
  setItem(key: string, value: string) {
    const before = this.items.get(key)
    const growth = key.length + value.length - (before === undefined ? 0 : key.length + before.length)
    if (this.used() + growth > this.quota) throw new DOMException('full', 'QuotaExceededError')
    this.items.set(key, value)
  }
  [name: string]: unknown
}

const shot = (n: number, size = 1000) => `data:image/webp;base64,${String(n).padStart(size, 'A')}`
const ROUTE = 'orvane.overlay.waypoints'
const PANELS = 'orvane.overlay.panels'
const keys = (s: Storage) => Array.from({ length: s.length }, (_, i) => s.key(i)!)
const shots = (s: Storage) => keys(s).filter((k) => k.startsWith(SHOT_PREFIX))

describe('thumbnail storage', () => {
  it('keeps the route and panels saveable once thumbnails have filled the storage', () => {
    const storage = new QuotaStorage(200_000)
    const store = new ShotStorage(() => storage, { budget: 1e9, limit: 1e9 })
    storage.setItem(ROUTE, JSON.stringify([{ x: 0.1, y: 0.2 }]))
    for (let i = 0; i < 100; i++) store.put(`Rex|${i}`, shot(i, 3000))
    expect(shots(storage).length).toBeGreaterThan(10)
    // Twelve waypoints and a page of panel positions still fit, twice over.
    expect(() => storage.setItem(ROUTE, 'r'.repeat(HEADROOM / 2))).not.toThrow()
    expect(() => storage.setItem(PANELS, 'p'.repeat(HEADROOM / 2 - 100))).not.toThrow()
    // The newest thumbnails are the ones kept.
    expect(store.get('Rex|99')).toBe(shot(99, 3000))
    expect(store.get('Rex|0')).toBeNull()
  })

  it('drops thumbnails of earlier runs first when a nearly full storage has no room', () => {
    const storage = new QuotaStorage(120_000)
    // Left by a run without the index: never deleted, they filled the storage.
    for (let i = 0; i < 10; i++) storage.setItem(`${SHOT_PREFIX}Old|${i}`, shot(i, 10_000))
    storage.setItem(ROUTE, '[]')
    const store = new ShotStorage(() => storage)
    expect(store.put('New|1', shot(1, 5000))).toBe(true)
    expect(store.get('New|1')).not.toBeNull()
    expect(120_000 - storage.used()).toBeGreaterThanOrEqual(HEADROOM)
    expect(storage.getItem(ROUTE)).toBe('[]')
  })

  it('bounds the count and the characters, least recently used out first', () => {
    const storage = new QuotaStorage(10_000_000)
    const store = new ShotStorage(() => storage, { limit: 3, budget: 3_500 })
    store.put('a', shot(1))
    store.put('b', shot(2))
    store.put('c', shot(3))
    expect(store.get('a')).not.toBeNull() // a is now the most recent
    store.put('d', shot(4))
    expect(shots(storage).sort()).toEqual([`${SHOT_PREFIX}a`, `${SHOT_PREFIX}c`, `${SHOT_PREFIX}d`])
    expect(JSON.parse(storage.getItem(SHOT_INDEX)!)).toEqual([`${SHOT_PREFIX}c`, `${SHOT_PREFIX}a`, `${SHOT_PREFIX}d`])
    // Over the character budget: older ones go until it fits; too large for it alone: not kept.
    store.put('e', shot(5, 2000))
    expect(shots(storage).sort()).toEqual([`${SHOT_PREFIX}d`, `${SHOT_PREFIX}e`])
    expect(store.put('huge', shot(6, 4000))).toBe(false)
    expect(shots(storage)).toHaveLength(2)
  })

  it('answers nothing and keeps nothing when the storage fails', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied')
      },
      setItem: () => {
        throw new Error('denied')
      },
      removeItem: () => {},
      key: () => null,
      length: 0,
    } as unknown as Storage
    const store = new ShotStorage(() => broken)
    expect(store.get('x')).toBeNull()
    expect(store.put('x', shot(1))).toBe(false)
    expect(new ShotStorage(() => null).put('x', shot(1))).toBe(false)
  })

  it('rebuilds a damaged index from the keys', () => {
    const storage = new QuotaStorage(1_000_000)
    storage.setItem(SHOT_INDEX, '{not json')
    storage.setItem(`${SHOT_PREFIX}kept`, shot(1))
    const store = new ShotStorage(() => storage)
    expect(store.put('new', shot(2))).toBe(true)
    expect(JSON.parse(storage.getItem(SHOT_INDEX)!)).toEqual([`${SHOT_PREFIX}kept`, `${SHOT_PREFIX}new`])
  })
})
