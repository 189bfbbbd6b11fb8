// What the overlay remembers of the live feed's entries stays as small as the live state's own
// bounded lists over an evening of play: every remembered entry the state has let go of is
// forgotten, while an entry still held stays remembered (it is not announced twice). Friend
// requests the player answered are the exception: the service may send one again after the state
// let it go, so they are kept for the run (they grow only with the player's own answers).
import { describe, expect, it } from 'vitest'
import { AI_OPEN_KEPT, CARDS_KEPT, initialLiveState, reduceLive, type LiveState } from '../stores/live'
import { liveMessage } from '../test/liveMessages'
import { cardToAnnounce, forgetGoneCards } from './cards'
import { zoneToasts } from './zoneToasts'

const FED = 500

// Feeds `FED` messages made by `message(i)` through the live state, one a second, calling `step`
// with the state after each; returns the largest size `size` reported.
function feed(message: (i: number) => object, step: (state: LiveState, now: number) => void, size: () => number): number {
  let state = initialLiveState
  let most = 0
  for (let i = 0; i < FED; i++) {
    const now = 1_000_000 + i * 1000
    state = reduceLive(state, message(i), now)
    step(state, now)
    most = Math.max(most, size())
  }
  return most
}

describe('the overlay’s memories of live entries', () => {
  it.each([
    {
      what: 'zone openings judged',
      kept: AI_OPEN_KEPT,
      run: () => {
        const seen = new Set<string>()
        const most = feed(
          (i) => liveMessage('aizone-open', { id: `ai-${i}`, t: i, name: 'Delta', closesAt: i + 600_000 }),
          (state, now) => zoneToasts(state.aiOpen, true, now, seen),
          () => seen.size,
        )
        return { most, first: seen }
      },
    },
    {
      what: 'cards announced and opened',
      kept: CARDS_KEPT,
      run: () => {
        const opened = new Set<string>()
        const announced = new Set<string>()
        const most = feed(
          (i) => liveMessage('card', { shareId: `share-${i}`, t: i, expiresAt: Date.now() + 3_600_000 }),
          (state, now) => {
            forgetGoneCards(state.cards, opened, announced)
            const card = cardToAnnounce(state.cards, now, opened, announced)
            if (card) announced.add(String(card.shareId))
            // The player opens every other card.
            if (card && Number(String(card.shareId).slice(6)) % 2 === 0) opened.add(String(card.shareId))
          },
          () => Math.max(opened.size, announced.size),
        )
        return { most, first: announced }
      },
    },
  ])('$what: no more than the live state keeps', ({ kept, run }) => {
    const { most, first } = run()
    expect(most).toBeGreaterThan(0)
    expect(most).toBeLessThanOrEqual(kept)
    // The newest entry, still held, is still remembered.
    expect([...first].some((key) => key.includes(String(FED - 1)))).toBe(true)
  })

  it('keeps the memory of an entry the state still holds, so it is judged only once', () => {
    const seen = new Set<string>()
    let state = initialLiveState
    state = reduceLive(state, liveMessage('aizone-open', { id: 'ai-1', t: 1, name: 'Delta', closesAt: 600_000 }), 1000)
    expect(zoneToasts(state.aiOpen, true, 1000, seen)).toHaveLength(1)
    state = reduceLive(state, liveMessage('aizone-open', { id: 'ai-2', t: 2, name: 'Delta', closesAt: 600_000 }), 2000)
    expect(zoneToasts(state.aiOpen, true, 2000, seen).map((t) => t.id)).toEqual(['ai-ai-2'])
    expect(zoneToasts(state.aiOpen, true, 3000, seen)).toEqual([])
  })
})
