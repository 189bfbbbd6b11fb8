// Which overlay notifications the player's account settings turn on, read again now and then
// and whenever the menu opens or closes (where they are changed).

import { useEffect, useState } from 'react'
import { accountSettingsDefaults, loadAccountSettings } from '../stores/accountSettings'
import type { NotifySwitches } from './CardsAndInvites'

export const ACCOUNT_POLL_MS = 120000

export function useNotifySwitches(loggedIn: boolean, menu: boolean): NotifySwitches {
  const [notify, setNotify] = useState<NotifySwitches>(accountSettingsDefaults.notify)
  useEffect(() => {
    if (!loggedIn) return
    let gone = false
    const load = () =>
      loadAccountSettings().then((s) => {
        if (s && !gone) setNotify(s.notify)
      })
    load()
    const timer = setInterval(load, ACCOUNT_POLL_MS)
    return () => {
      gone = true
      clearInterval(timer)
    }
  }, [loggedIn, menu])
  return notify
}
