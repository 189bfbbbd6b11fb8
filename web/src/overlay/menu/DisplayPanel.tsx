// The menu's display panel: damage numbers, the floating kill feed, where
// notices go, Prime notices, the HUD's microphone and the hotkeys.

import { commands } from '../../ipc/commands'
import type { OverlaySettings, Settings } from '../../ipc/types'
import { Icon } from '../../lib/icons'
import { DamageEditor } from '../../settings/DamageEditor'
import { HotkeyRows } from '../../settings/HotkeyRows'
import { notifyPositionLabel, NotifyPositionPicker } from '../../settings/NotifyPositionPicker'
import type { Notification } from '../../stores/notifications'
import type { SettingsEdit } from '../../stores/settings'
import { Button } from '../../ui/button'
import { Disclosure, SettingRow } from '../../ui/collapse'
import { Switch } from '../../ui/switch'
import { notificationToast, overlayToast } from '../toasts'

const onOff = (on: boolean) => (on ? 'Bật' : 'Tắt')

/** One short and one long notice where the player's notices will show. */
export function showSampleNotices(now = Date.now()): void {
  overlayToast({ text: 'Vùng khủng long AI mới: Delta · còn 25 phút', icon: 'paw', tone: 'danger', id: 'sample-ai' })
  const sample: Notification = {
    id: 0,
    t: now,
    kind: 'refund',
    title: 'Đã hoàn Allosaurus',
    body: '',
    meta: { species: 'Allosaurus', sex: 'F', growth: 0.74, reason: 'Kẹt địa hình ở Cầu Đá' },
    important: false,
    read: false,
  }
  notificationToast(sample, now)
}

export function DisplayPanel({ settings, update }: { settings: Settings; update: (edit: SettingsEdit) => void }) {
  const o = settings.overlay
  const setO = (partial: Partial<OverlaySettings>) => update((s) => ({ ...s, overlay: { ...s.overlay, ...partial } }))
  const edit = () => commands.setOverlayEdit(true).catch(() => {})
  return (
    <div className="divide-y divide-line">
      <Disclosure title="Số sát thương" hint={o.damageNumbers.enabled ? `Bật · cỡ ${Math.round(o.damageNumbers.scale * 100)}%` : 'Tắt'}>
        <DamageEditor d={o.damageNumbers} setD={(partial) => update((s) => ({ ...s, overlay: { ...s.overlay, damageNumbers: { ...s.overlay.damageNumbers, ...partial } } }))} />
      </Disclosure>
      <Disclosure title="Kill feed nổi" hint={onOff(o.kills)}>
        <SettingRow label="Hiện kill feed nổi" hint="Phía trên màn hình">
          <Switch label="Hiện kill feed nổi" checked={o.kills} onCheckedChange={(kills) => setO({ kills })} />
        </SettingRow>
        <SettingRow label="Vị trí" hint="Kéo khung kill feed; Esc để xong">
          <Button size="sm" variant="outline" disabled={!o.kills} onClick={edit}>
            <Icon name="move" size={14} /> Kéo vị trí
          </Button>
        </SettingRow>
      </Disclosure>
      <Disclosure title="Thông báo" hint={notifyPositionLabel(o.notifyAt)}>
        <SettingRow label="Vị trí" hint="Mọi thông báo trong game dùng chung vị trí này">
          <NotifyPositionPicker value={o.notifyAt} onChange={(notifyAt) => setO({ notifyAt })} />
        </SettingRow>
        <SettingRow label="Xem thử" hint="Hiện một thông báo ngắn và một thông báo dài">
          <Button size="sm" variant="outline" onClick={() => showSampleNotices()}>
            Xem thử
          </Button>
        </SettingRow>
      </Disclosure>
      <Disclosure title="Thông báo Prime" hint={onOff(o.prime)}>
        <SettingRow label="Báo khi xong nhiệm vụ Prime" hint="Hiện cùng chồng thông báo, vài giây rồi tự ẩn">
          <Switch label="Báo khi xong nhiệm vụ Prime" checked={o.prime} onCheckedChange={(prime) => setO({ prime })} />
        </SettingRow>
      </Disclosure>
      <Disclosure title="HUD và minimap" hint="Mic trên HUD, vị trí các khối">
        <SettingRow label="Mic của bạn" hint="Ô mic, loa trên HUD game">
          <Switch label="Mic của bạn" checked={o.voice} onCheckedChange={(voice) => setO({ voice })} />
        </SettingRow>
        <SettingRow label="Vị trí các khối HUD" hint="Kéo từng khối; Esc để xong">
          <Button size="sm" variant="outline" onClick={edit}>
            <Icon name="move" size={14} /> Kéo vị trí
          </Button>
        </SettingRow>
      </Disclosure>
      <Disclosure title="Phím tắt" hint={`${settings.hotkeys.menu} menu · ${settings.hotkeys.hide} ẩn overlay`}>
        <HotkeyRows s={settings} update={update} where="menu" />
      </Disclosure>
    </div>
  )
}
