// Keeps the account settings on the page in step with the web service while
// the player edits faster than the service answers.
//
// Saves go out one at a time, each carrying the whole record with every edit
// made so far; edits made while a save is in flight wait and go out together
// in the next one. A refused save drops only the edits it carried: the page
// goes back to the last record the service accepted with the waiting edits
// played over it, so a later edit is never lost to an earlier failure and an
// older save can never land after a newer one.

import type { ProxyReply } from '../../ipc/types'
import type { AccountSettings } from '../../stores/accountSettings'

export type SettingsEdit = (settings: AccountSettings) => AccountSettings

export interface SettingsSaverOptions {
  /** The record the service holds now. */
  saved: AccountSettings
  save: (settings: AccountSettings) => Promise<ProxyReply>
  accepted: (reply: ProxyReply) => boolean
  /** Every new record to show. */
  show: (settings: AccountSettings) => void
  /** A save was refused or failed; its edits are already undone. */
  failed: () => void
}

export interface SettingsSaver {
  edit: (edit: SettingsEdit) => void
  current: () => AccountSettings
  /** Whether a save is on its way. */
  saving: () => boolean
}

export function createSettingsSaver({ saved, save, accepted, show, failed }: SettingsSaverOptions): SettingsSaver {
  let confirmed = structuredClone(saved)
  let shown = confirmed
  let waiting: SettingsEdit[] = []
  let inFlight = false

  const replay = (base: AccountSettings, edits: SettingsEdit[]) => edits.reduce((s, e) => e(structuredClone(s)), base)

  const sendNext = () => {
    if (inFlight || waiting.length === 0) return
    const sending = shown
    waiting = []
    inFlight = true
    let ok = false
    save(sending)
      .then((reply) => {
        ok = accepted(reply)
      })
      .catch(() => {
        ok = false
      })
      .finally(() => {
        inFlight = false
        if (ok) confirmed = sending
        else {
          shown = replay(confirmed, waiting)
          show(shown)
          failed()
        }
        sendNext()
      })
  }

  return {
    edit(edit) {
      shown = edit(structuredClone(shown))
      show(shown)
      waiting.push(edit)
      sendNext()
    },
    current: () => shown,
    saving: () => inFlight,
  }
}
