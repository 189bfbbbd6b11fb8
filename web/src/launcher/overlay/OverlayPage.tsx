// The launcher's overlay settings: what the overlay shows over the game, its
// HUD, the minimap and stats blocks, notices, damage numbers and hotkeys.

import { useEffect, useState } from 'react'
import { toast } from 'sonner'
import { commands } from '../../ipc/commands'
import type { DamageSettings, HudSettings, MinimapSettings, OverlaySettings, Settings, StatsSettings } from '../../ipc/types'
import { Icon } from '../../lib/icons'
import { MapCanvas } from '../../map/MapCanvas'
import { StatsBlock } from '../../hud/StatsBlock'
import { sampleFriend, samplePlayer } from '../../hud/vitals'
import { useSettings, type SettingsEdit } from '../../stores/settings'
import { Button } from '../../ui/button'
import { SettingRow, SettingsSection } from '../../ui/collapse'
import { Skeleton } from '../../ui/skeleton'
import { Switch } from '../../ui/switch'
import { DamageEditor } from '../../settings/DamageEditor'
import { HotkeyRows } from '../../settings/HotkeyRows'
import { HudChooser } from '../../settings/HudChooser'
import { MinimapEditor } from '../../settings/MinimapEditor'
import { NotifyPositionPicker, notifyPositionLabel } from '../../settings/NotifyPositionPicker'
import { EditorSection, Kicker, PreviewStage } from '../../settings/parts'
import { StatsEditor } from '../../settings/StatsEditor'

type Part = 'minimap' | 'stats' | 'hud' | 'damageNumbers'
type PartOf<P extends Part> = OverlaySettings[P]

/** An edit that merges `partial` one level deep into `overlay` or one of its records. */
export function overlayEdit(partial: Partial<OverlaySettings>): SettingsEdit
export function overlayEdit<P extends Part>(part: P, partial: Partial<PartOf<P>>): SettingsEdit
export function overlayEdit(a: Part | Partial<OverlaySettings>, b?: object): SettingsEdit {
  if (typeof a !== 'string') return (s: Settings) => ({ ...s, overlay: { ...s.overlay, ...a } })
  return (s: Settings) => ({ ...s, overlay: { ...s.overlay, [a]: { ...s.overlay[a], ...b } } })
}

export const OVERLAY_NEEDS_X11 =
  'Overlay cần X11/XWayland. Phiên Wayland này không có màn hình X nào (XWayland) nên Orvane chỉ chạy launcher. ' +
  'Hãy bật XWayland hoặc đăng nhập phiên X11 rồi mở lại Orvane để dùng overlay.'

/** False once the host says the desktop cannot carry the overlay; true until it answers. */
function useOverlayAvailable(): boolean {
  const [available, setAvailable] = useState(true)
  useEffect(() => {
    let gone = false
    commands
      .overlayAvailable()
      .then((on) => {
        if (!gone) setAvailable(on !== false)
      })
      .catch(() => {})
    return () => {
      gone = true
    }
  }, [])
  return available
}

function startEditing() {
  commands.setOverlayEdit(true).then(
    () => toast.success('Đang chỉnh overlay trên màn hình game'),
    (err: unknown) => toast.error(typeof err === 'string' ? err : 'Chưa bật được chế độ chỉnh'),
  )
}

export function OverlayPage() {
  const [s, update] = useSettings()
  const available = useOverlayAvailable()
  if (!s) {
    return (
      <section aria-label="Overlay" className="flex flex-col gap-4">
        <Skeleton className="h-40" />
        <Skeleton className="h-56" />
        <Skeleton className="h-48" />
      </section>
    )
  }
  const o = s.overlay
  const set = (partial: Partial<OverlaySettings>) => update(overlayEdit(partial))
  const setM = (partial: Partial<MinimapSettings>) => update(overlayEdit('minimap', partial))
  const setS = (partial: Partial<StatsSettings>) => update(overlayEdit('stats', partial))
  const setH = (partial: Partial<HudSettings>) => update(overlayEdit('hud', partial))
  const setD = (partial: Partial<DamageSettings>) => update(overlayEdit('damageNumbers', partial))

  return (
    <section aria-label="Overlay" className="mx-auto flex max-w-4xl flex-col gap-4">
      {!available && (
        <div role="alert" className="flex items-start gap-3 rounded-[14px] border-2 border-amber/60 bg-amber/12 px-4 py-3 text-[13px] text-bone">
          <Icon name="warning" size={18} className="mt-0.5 shrink-0 text-amber" />
          <p className="m-0 min-w-0 flex-1 leading-relaxed">{OVERLAY_NEEDS_X11}</p>
        </div>
      )}
      <SettingsSection>
        <SettingRow label="Hiện khi không mở game" hint="Để thử bố cục ngoài game">
          <Switch label="Hiện khi không mở game" checked={o.showWithoutGame} onCheckedChange={(showWithoutGame) => set({ showWithoutGame })} />
        </SettingRow>
        <SettingRow label="Vị trí" hint="Bật lên màn game rồi kéo từng khối; Esc để xong">
          <Button size="sm" onClick={startEditing}>
            <Icon name="move" size={15} />
            Chỉnh trên màn game
          </Button>
        </SettingRow>
      </SettingsSection>

      <SettingsSection title="HUD">
        <div className="py-1">
          <HudChooser
            mode={o.hud.mode}
            onMode={(mode) => setH({ mode })}
            preset={o.hud.preset}
            onPreset={(preset) => setH({ preset })}
            scales={o.hud.scale}
            onScale={(id, v) => update((old) => ({ ...old, overlay: { ...old.overlay, hud: { ...old.overlay.hud, scale: { ...old.overlay.hud.scale, [id]: v } } } }))}
            autoSide={o.hud.autoSide}
            onAutoSide={(autoSide) => setH({ autoSide })}
            hideInfo={o.hud.hideInfo}
            onHideInfo={(hideInfo) => setH({ hideInfo })}
          />
        </div>
      </SettingsSection>

      {o.hud.mode === 'custom' && (
        <>
          <EditorSection title="Minimap" icon="map" enabled={o.minimap.enabled} onEnabled={(enabled) => setM({ enabled })}>
            <div className="flex flex-col gap-4 lg:flex-row">
              <div className="min-w-0 flex-1">
                <MinimapEditor m={o.minimap} setM={setM} />
              </div>
              <div className="lg:w-[280px] lg:shrink-0">
                <Kicker>Xem trước</Kicker>
                <MinimapPreview m={o.minimap} />
              </div>
            </div>
          </EditorSection>
          <EditorSection title="Chỉ số" icon="heart" enabled={o.stats.enabled} onEnabled={(enabled) => setS({ enabled })}>
            <div className="flex flex-col gap-4 lg:flex-row">
              <div className="min-w-0 flex-1">
                <StatsEditor st={o.stats} setS={setS} />
              </div>
              {!o.stats.attach && (
                <div className="lg:w-[280px] lg:shrink-0">
                  <Kicker>Xem trước</Kicker>
                  <StatsPreview st={o.stats} />
                </div>
              )}
            </div>
          </EditorSection>
        </>
      )}

      <SettingsSection title="Khác">
        <SettingRow label="Mic của bạn" hint="Ô mic, loa trên HUD game; sáng lên khi bạn đang nói">
          <Switch label="Mic của bạn trên overlay" checked={o.voice} onCheckedChange={(voice) => set({ voice })} />
        </SettingRow>
        <SettingRow label="Kill feed" hint="Giữa phía trên màn hình">
          <Switch label="Kill feed" checked={o.kills} onCheckedChange={(kills) => set({ kills })} />
        </SettingRow>
        <SettingRow label="Vị trí thông báo" hint={`${notifyPositionLabel(o.notifyAt)} · mọi thông báo trong game dùng chung chồng này`}>
          <NotifyPositionPicker value={o.notifyAt} onChange={(notifyAt) => set({ notifyAt })} />
        </SettingRow>
        <DamageEditor d={o.damageNumbers} setD={setD} />
      </SettingsSection>

      <SettingsSection title="Phím tắt">
        <HotkeyRows s={s} update={update} where="launcher" />
      </SettingsSection>
    </section>
  )
}

const PREVIEW_FRIENDS = [sampleFriend]

/** The stats block for the sample player, or a line saying nothing is on. */
function StatsPreview({ st }: { st: StatsSettings }) {
  const anyOn = Object.values(st.items).some(Boolean)
  return (
    <PreviewStage center={false}>
      {anyOn ? (
        <div style={{ width: st.style === 'compact' ? 280 : 250 }}>
          <StatsBlock me={samplePlayer} items={st.items} style={st.style} />
        </div>
      ) : (
        <p className="m-0 self-center text-sm text-mute">Chưa bật chỉ số nào</p>
      )}
    </PreviewStage>
  )
}

/** The minimap as the overlay would draw it, at 60 % of its size. */
function MinimapPreview({ m }: { m: MinimapSettings }) {
  return (
    <PreviewStage center>
      <MapCanvas
        me={samplePlayer}
        friends={PREVIEW_FRIENDS}
        size={Math.round(m.size * 0.6)}
        zoom={m.zoom}
        zones={m.zones}
        showFriends={m.friends}
        round={m.style === 'round' || m.style === 'compass'}
        hex={m.style === 'hex'}
        dot={m.dotSize}
        marker={m.marker}
        border={m.border}
      />
    </PreviewStage>
  )
}
