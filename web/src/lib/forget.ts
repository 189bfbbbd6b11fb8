// What a page remembers about the live feed's entries (a card announced, a zone opening judged, a
// battle's result shown) matters only while the live state still holds the entry: one it has let
// go of cannot show again unless it arrives anew. Forgetting the rest keeps those memories as
// small as the state's own bounded lists over an evening of play.

/** Removes from `memory`, in place, every key that is not among `kept`. */
export function forgetAllBut<K>(memory: Set<K> | Map<K, unknown>, kept: Iterable<K>): void {
  if (memory.size === 0) return
  const keep = new Set(kept)
  for (const key of [...memory.keys()]) if (!keep.has(key)) memory.delete(key)
}
