// The first Escape over the open menu. The host ends the menu with Escape unless the page claims
// it for something shown over the menu (a shared card, the report dialog): then the host hands it
// to the page as the `escape` hotkey and the menu stays. Claims are counted, so that one going
// does not give the Escape back while another still stands.
import { useEffect } from 'react'
import { commands } from '../ipc/commands'

let claims = 0

/** Claims the first Escape until the returned release is called (any number of times). */
export function claimEscape(): () => void {
  if (claims++ === 0) commands.setOverlayEscape(true).catch(() => {})
  let released = false
  return () => {
    if (released) return
    released = true
    if (--claims === 0) commands.setOverlayEscape(false).catch(() => {})
  }
}

/** Claims the first Escape while `active` (and the component is mounted). */
export function useEscapeClaim(active: boolean): void {
  useEffect(() => (active ? claimEscape() : undefined), [active])
}
