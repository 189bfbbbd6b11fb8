// The overlay's hotkeys, each rebound with the key capture. The launcher's rows
// refuse a key another action holds (the host stores whatever it is sent); the
// in-game menu's rows write the captured key as it is.

import { toast } from 'sonner'
import type { Settings } from '../ipc/types'
import { defaultHotkeys, hotkeyConflict, conflictText, hotkeyLabels, hotkeysAtDefaults, type OverlayHotkey } from '../lib/hotkeys'
import type { SettingsEdit } from '../stores/settings'
import { Button } from '../ui/button'
import { SettingRow } from '../ui/collapse'
import { HotkeyCapture } from '../ui/hotkeyCapture'

export const DEFAULTS_HINT = Object.values(defaultHotkeys).join(' · ')

/**
 * Puts a captured key on `action` through the settings hook. With `checked`,
 * a key another action holds is refused instead: an error toast says which,
 * and nothing changes.
 */
function captureHotkey(s: Settings, update: (edit: SettingsEdit) => void, action: OverlayHotkey, key: string, checked: boolean): boolean {
  const taken = checked ? hotkeyConflict(s.hotkeys, action, key) : null
  if (taken !== null) {
    toast.error(conflictText(key, taken))
    return false
  }
  update((old) => ({ ...old, hotkeys: { ...old.hotkeys, [action]: key } }))
  return true
}

/** `where` "launcher": the launcher's overlay page; "menu": the in-game menu's panel. */
export function HotkeyRows({ s, update, where }: { s: Settings; update: (edit: SettingsEdit) => void; where: 'launcher' | 'menu' }) {
  const launcher = where === 'launcher'
  return (
    <>
      {hotkeyLabels.map(([key, label]) => (
        <SettingRow key={key} label={label}>
          <HotkeyCapture kind="combo" value={s.hotkeys[key]} onChange={(y) => captureHotkey(s, update, key, y, launcher)} />
        </SettingRow>
      ))}
      <SettingRow label="Phím mặc định" hint={DEFAULTS_HINT}>
        <Button
          size="sm"
          disabled={hotkeysAtDefaults(s.hotkeys)}
          onClick={() => {
            update((old) => ({ ...old, hotkeys: { ...old.hotkeys, ...defaultHotkeys } }))
            if (launcher) toast.success('Đã đặt lại phím tắt mặc định')
          }}
        >
          Đặt lại mặc định
        </Button>
      </SettingRow>
    </>
  )
}
