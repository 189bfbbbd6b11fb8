// The local settings, page-wide: edited at once, saved 300 ms after the last edit.

import { useSyncExternalStore } from 'react'
import { toast } from 'sonner'
import { commands, events } from '../ipc/commands'
import { followValue } from '../ipc/follow'
import type { Settings } from '../ipc/types'
import { createFollowedStore } from './followed'

export const SETTINGS_SAVE_DELAY = 300

export type SettingsEdit = (settings: Settings) => Settings

// The launcher and the overlay edit the same record, so a save from the other
// window (`settings://changed`) can arrive while an edit here waits for its
// save. Dropping that change would let the pending save write the stale rest of
// the record over it. Instead the edits since the last save are kept and
// replayed onto the newer record, so both changes survive. Edits must
// therefore derive the new record from their argument.
//
// Two saves can still cross: each window sends before the other's change has
// reached it. So each save names the record its edits were made on (the last
// one the host sent), and the host writes only the fields that differ from it
// onto whatever it holds by then.
let edits: SettingsEdit[] = []
let basedOn: Settings | null = null
let timer: ReturnType<typeof setTimeout> | undefined

function send(): void {
  clearTimeout(timer)
  timer = undefined
  edits = []
  const copy = settingsStore.get()
  if (!copy) return
  commands.saveSettings(copy, basedOn ?? undefined).catch((err: unknown) => {
    toast.error(typeof err === 'string' ? err : 'Không lưu được cài đặt')
  })
}

export const settingsStore = createFollowedStore<Settings>(
  (set) =>
    followValue(events.settingsChanged, commands.getSettings, (saved) => {
      basedOn = saved
      set(edits.reduce((s, edit) => edit(s), saved))
    }),
  // An edit still waiting for its save is sent now rather than lost.
  () => {
    if (timer !== undefined) send()
  },
)

/** Applies `edit` to the shown record at once and saves the record 300 ms after the last edit. Ignored while the record is unknown. */
export function editSettings(edit: SettingsEdit): void {
  const copy = settingsStore.get()
  if (!copy) return
  settingsStore.set(edit(copy))
  edits.push(edit)
  clearTimeout(timer)
  timer = setTimeout(send, SETTINGS_SAVE_DELAY)
}

/** The local settings (null until known) and the edit function. */
export function useSettings(): [Settings | null, (edit: SettingsEdit) => void] {
  return [useSyncExternalStore(settingsStore.subscribe, settingsStore.get), editSettings]
}
