// The toasts for new notifications, bounded: a few stand on screen
// one by one, and whatever arrives while they do is only counted in one more
// toast, so a burst of notifications costs a few toasts and one timer each
// instead of a toast (a blurred, composited layer) per notification.

export const NOTIFY_TOASTS_SHOWN = 2
export const MORE_TOAST_ID = 'notify-more'

export type ToastId = string | number

export interface NotifyToastApi<T> {
  /** Shows one notification's toast; `onGone` runs once it is closed or times out. */
  show(item: T, onGone: () => void): ToastId
  /** Shows or updates the counting toast under `MORE_TOAST_ID`. */
  more(count: number, onGone: () => void): void
}

export function moreNotificationsText(count: number): string {
  return `Và ${count} thông báo mới khác`
}

/** Returns the function that raises the toast of one notification. */
export function createNotifyToasts<T>(api: NotifyToastApi<T>, shown = NOTIFY_TOASTS_SHOWN): (item: T) => void {
  const standing = new Set<ToastId>()
  let counted = 0
  const moreGone = () => {
    counted = 0
  }
  return (item) => {
    if (standing.size < shown && counted === 0) {
      let id: ToastId | undefined
      let goneEarly = false
      id = api.show(item, () => {
        if (id === undefined) goneEarly = true
        else standing.delete(id)
      })
      if (!goneEarly) standing.add(id)
      return
    }
    counted += 1
    api.more(counted, moreGone)
  }
}
