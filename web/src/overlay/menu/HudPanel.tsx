// The menu's HUD panel: the preset chooser, and in custom mode the minimap and
// the stats card, each with its place on screen.

import type { MinimapSettings, OverlaySettings, Placement, Settings, StatsSettings } from '../../ipc/types'
import { HudChooser } from '../../settings/HudChooser'
import { MinimapEditor, minimapShapes } from '../../settings/MinimapEditor'
import { sameContent } from '../../lib/same'
import { PlacementRow, useOverlayDefaults } from '../../settings/parts'
import { StatsEditor } from '../../settings/StatsEditor'
import { useLive } from '../../stores/liveStore'
import type { SettingsEdit } from '../../stores/settings'
import { Disclosure, SettingRow } from '../../ui/collapse'
import { Switch } from '../../ui/switch'
import type { BlockId } from '../placing'
import { StatsBlock } from '../../hud/StatsBlock'
import { samplePlayer, type PlayerLike } from '../../hud/vitals'

export function minimapHint(m: MinimapSettings): string {
  const shape = minimapShapes.find((s) => s.value === m.style)?.label ?? m.style
  return `${m.enabled ? 'Bật' : 'Tắt'} · ${shape} · ${m.size}px`
}

export function statsHint(st: StatsSettings): string {
  const on = st.enabled ? 'Bật' : 'Tắt'
  if (st.attach) return `${on} · ${st.attachStyle === 'hex' ? 'Tổ ong' : 'HUD game'}`
  return `${on} · ${st.style === 'compact' ? 'Gọn' : 'Thanh'} · ${Math.round(st.scale * 100)}%`
}

export interface HudPanelProps {
  settings: Settings
  update: (edit: SettingsEdit) => void
  detail: boolean
  /** Live only while the menu is open in detail mode, for the preview. */
  live: boolean
  onPlace: (block: BlockId) => void
}

export function HudPanel({ settings, update, detail, live, onPlace }: HudPanelProps) {
  const o = settings.overlay
  const defaults = useOverlayDefaults()
  const { me } = useLive(live && detail)
  const setO = (edit: (o: OverlaySettings) => Partial<OverlaySettings>) => update((s) => ({ ...s, overlay: { ...s.overlay, ...edit(s.overlay) } }))
  const setHud = (partial: Partial<OverlaySettings['hud']>) => setO((x) => ({ hud: { ...x.hud, ...partial } }))
  const setM = (partial: Partial<MinimapSettings>) => setO((x) => ({ minimap: { ...x.minimap, ...partial } }))
  const setS = (partial: Partial<StatsSettings>) => setO((x) => ({ stats: { ...x.stats, ...partial } }))
  const placement = (name: string, block: BlockId, place: Placement, reset: (p: Placement) => void, fallback: Placement | undefined) => (
    <PlacementRow name={name} onPlace={() => onPlace(block)} onReset={() => fallback && reset(fallback)} isDefault={!fallback || sameContent(place, fallback)} />
  )
  const custom = (
    <div className="divide-y divide-line">
      <Disclosure title="Minimap" hint={minimapHint(o.minimap)}>
        <SettingRow label="Hiện minimap">
          <Switch label="Hiện minimap" checked={o.minimap.enabled} onCheckedChange={(enabled) => setM({ enabled })} />
        </SettingRow>
        {o.minimap.enabled && placement('minimap', 'minimap', o.minimap.place, (place) => setM({ place }), defaults?.minimap.place)}
        <MinimapEditor m={o.minimap} setM={setM} />
      </Disclosure>
      <Disclosure title="Chỉ số" hint={statsHint(o.stats)}>
        <SettingRow label="Hiện chỉ số">
          <Switch label="Hiện chỉ số" checked={o.stats.enabled} onCheckedChange={(enabled) => setS({ enabled })} />
        </SettingRow>
        {o.stats.enabled && !o.stats.attach && placement('khối chỉ số', 'stats', o.stats.place, (place) => setS({ place }), defaults?.stats.place)}
        {/* The block's preview only while it is a block: laid over the game's HUD it has another
            look, which its style tile shows. */}
        {detail && !o.stats.attach && (
          <SettingRow label="Xem trước">
            <div className="flex min-h-64 items-start justify-center">
              <div style={{ width: 288, zoom: o.stats.scale }}>
                <StatsBlock me={((live && me) || samplePlayer) as PlayerLike} items={o.stats.items} style={o.stats.style} />
              </div>
            </div>
          </SettingRow>
        )}
        <StatsEditor st={o.stats} setS={setS} />
      </Disclosure>
    </div>
  )
  return (
    <HudChooser
      mode={o.hud.mode}
      onMode={(mode) => setHud({ mode })}
      preset={o.hud.preset}
      onPreset={(preset) => setHud({ preset })}
      scales={o.hud.scale}
      onScale={(preset, scale) => setO((x) => ({ hud: { ...x.hud, scale: { ...x.hud.scale, [preset]: scale } } }))}
      autoSide={o.hud.autoSide}
      onAutoSide={(autoSide) => setHud({ autoSide })}
      hideInfo={o.hud.hideInfo}
      onHideInfo={(hideInfo) => setHud({ hideInfo })}
      custom={custom}
      place={placement('khối HUD', 'hud', o.hud.place, (place) => setHud({ place }), defaults?.hud.place)}
    />
  )
}
