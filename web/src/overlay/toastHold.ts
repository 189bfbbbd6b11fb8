// While the pointer rests on the toast stack (the menu open, the player about to click a
// request's button), a toast that would join the stack waits: a newcomer would push the cards
// under the pointer aside. The stack's own timers stand still meanwhile, so nothing fades from
// under the pointer either. Toasts already standing are updated in place at once.

import { toast } from 'sonner'

type Id = string | number

let held = false
// By id, in arrival order; a newer call for the same id replaces the waiting one.
const waiting = new Map<Id, () => void>()

const standingIds = () => toast.getToasts().filter((t) => !('dismiss' in t && t.dismiss)).map((t) => t.id)

/**
 * Shows a toast now, or once the stack is let go when it would be a new card beside others. With
 * nothing standing there is nothing to keep still (the pointer rests where a card was answered).
 */
export function raiseToast(id: Id, show: () => void): void {
  const ids = held ? standingIds() : []
  if (ids.length > 0 && !ids.includes(id)) {
    waiting.delete(id)
    waiting.set(id, show)
    return
  }
  show()
}

/** Takes a toast away, also one still waiting. */
export function dismissToast(id: Id): void {
  waiting.delete(id)
  toast.dismiss(id)
}

/** Holds new toasts back (on) or lets the waiting ones in, oldest first (off). */
export function holdToasts(on: boolean): void {
  held = on
  if (on) return
  const shows = [...waiting.values()]
  waiting.clear()
  for (const show of shows) show()
}
