// The overlay's hotkeys, each rebound with the key capture; a key another
// action holds is refused, and so is a reset that would put a default on the
// push-to-talk key.

import { toast } from 'sonner'
import type { Settings } from '../ipc/types'
import { bindHotkey, defaultHotkeys, hotkeyLabels, hotkeysAtDefaults, resetHotkeys, type HotkeyName } from '../lib/hotkeys'
import type { SettingsEdit } from '../stores/settings'
import { Button } from '../ui/button'
import { SettingRow } from '../ui/collapse'
import { HotkeyCapture } from '../ui/hotkeyCapture'

export const DEFAULTS_HINT = Object.values(defaultHotkeys).join(' · ')

/**
 * Puts a captured key on `action` through the settings hook, unless another
 * action holds it: then an error toast says which, and nothing changes.
 */
export function captureHotkey(s: Settings, update: (edit: SettingsEdit) => void, action: HotkeyName, key: string): boolean {
  const bound = bindHotkey(s.hotkeys, action, key)
  if (!bound.ok) {
    toast.error(bound.error)
    return false
  }
  update((old) => ({ ...old, hotkeys: { ...old.hotkeys, [action]: key } }))
  return true
}

export function HotkeyRows({ s, update }: { s: Settings; update: (edit: SettingsEdit) => void }) {
  return (
    <>
      {hotkeyLabels.map(([key, label]) => (
        <SettingRow key={key} label={label}>
          <HotkeyCapture kind="combo" value={s.hotkeys[key]} onChange={(y) => captureHotkey(s, update, key, y)} />
        </SettingRow>
      ))}
      <SettingRow label="Phím mặc định" hint={DEFAULTS_HINT}>
        <Button
          size="sm"
          disabled={hotkeysAtDefaults(s.hotkeys)}
          onClick={() => {
            const reset = resetHotkeys(s.hotkeys)
            if (!reset.ok) {
              toast.error(reset.error)
              return
            }
            update((old) => ({ ...old, hotkeys: { ...old.hotkeys, ...defaultHotkeys } }))
            toast.success('Đã đặt lại phím tắt mặc định')
          }}
        >
          Đặt lại mặc định
        </Button>
      </SettingRow>
    </>
  )
}
