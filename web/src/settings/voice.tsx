// The voice pieces the launcher's voice page and the in-game menu share: the
// engine's state line, the device lists and the voice settings form (devices,
// push-to-talk or voice activity, levels, channels, mute and deafen).

import { useEffect, useState } from 'react'
import { commands } from '../ipc/commands'
import type { AudioDevices, Settings, VoiceSettings, VoiceStatus } from '../ipc/types'
import { DEFAULT_PTT } from '../lib/hotkeys'
import { Icon } from '../lib/icons'
import type { SettingsEdit } from '../stores/settings'
import { Button } from '../ui/button'
import { cn } from '../ui/cn'
import { SettingRow } from '../ui/collapse'
import { HotkeyCapture } from '../ui/hotkeyCapture'
import { Segmented } from '../ui/segmented'
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '../ui/select'
import { SliderField } from '../ui/slider'
import { Switch } from '../ui/switch'
import { percentText } from './parts'
import { LevelMeter } from './LevelMeter'

export const voiceStatusLabels: Record<string, string> = {
  off: 'Tắt',
  connecting: 'Đang kết nối',
  open: 'Đã kết nối',
  reconnecting: 'Đang kết nối lại',
  unauthorized: 'Hết phiên đăng nhập',
  error: 'Lỗi',
}

/** The device selects' entry for the system's own choice, stored as null. */
export const SYSTEM_DEFAULT = 'default'
export const SYSTEM_DEFAULT_LABEL = 'Mặc định của hệ thống'

// The last device lists the host gave, shared by every mount for the page's lifetime.
let cachedDevices: AudioDevices | null = null

/** Forgets the device lists, as a fresh page load would. */
export function forgetAudioDevices(): void {
  cachedDevices = null
}

/** The device lists: the last known at once, then the host's answer; nothing until there is either. */
export function useAudioDevices(): AudioDevices | null {
  const [devices, setDevices] = useState(cachedDevices)
  useEffect(() => {
    let live = true
    commands.audioDevices().then(
      (answer) => {
        cachedDevices = answer
        if (live) setDevices(answer)
      },
      () => {
        if (live) setDevices(cachedDevices ?? { inputs: [], outputs: [] })
      },
    )
    return () => {
      live = false
    }
  }, [])
  return devices
}

/** Said under a device error when the computer offers no audio device at all. */
export const NO_SOUND_SERVER = 'Máy không có thiết bị âm thanh nào: voice cần PulseAudio hoặc PipeWire đang chạy.'

/**
 * The engine's state. Given the device lists, a device error with none on either side says why:
 * no sound server answers (or it has no device), which the error alone does not tell.
 */
export function VoiceStatusLine({ voice, devices }: { voice: VoiceStatus | null | undefined; devices?: AudioDevices | null }) {
  const status = voice?.status ?? 'off'
  const noAudio = voice?.error != null && devices != null && devices.inputs.length === 0 && devices.outputs.length === 0
  return (
    <div role="status" className="flex flex-wrap items-center gap-x-3 gap-y-1 text-sm">
      <span className={cn('font-semibold', status === 'open' ? 'text-sage' : 'text-mute')}>{voiceStatusLabels[status] ?? status}</span>
      {voice?.rttMs != null && <span className="tnum text-mute">{`${Math.round(voice.rttMs)} ms`}</span>}
      <span className="text-mute">{voice?.inGame ? 'Đang trong game' : 'Chưa vào game'}</span>
      {voice?.error != null && <span className="text-danger-hi">{voice.error}</span>}
      {noAudio && <span className="basis-full text-mute">{NO_SOUND_SERVER}</span>}
    </div>
  )
}

function DeviceSelect({ label, value, devices, onChange }: { label: string; value: string | null; devices: string[]; onChange: (device: string | null) => void }) {
  const current = value ?? SYSTEM_DEFAULT
  const missing = value !== null && !devices.includes(value)
  return (
    <Select value={current} onValueChange={(v) => onChange(v === SYSTEM_DEFAULT ? null : v)}>
      <SelectTrigger aria-label={label} className="w-72">
        {/* A stored device the system no longer lists keeps its name, faint, until another is picked. */}
        {missing ? <span className="text-faint">{value}</span> : <SelectValue />}
      </SelectTrigger>
      <SelectContent>
        <SelectItem value={SYSTEM_DEFAULT}>{SYSTEM_DEFAULT_LABEL}</SelectItem>
        {devices.map((name) => (
          <SelectItem key={name} value={name}>
            {name}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  )
}

export interface VoiceSettingsFormProps {
  s: Settings
  update: (edit: SettingsEdit) => void
  voice: VoiceStatus | null | undefined
  devices: AudioDevices
  /** The in-game menu's short form: no hints, no channel, direction or echo rows. */
  compact?: boolean
}

export function VoiceSettingsForm({ s, update, voice, devices, compact = false }: VoiceSettingsFormProps) {
  const v = s.voice
  const set = (partial: Partial<VoiceSettings>) => update((old) => ({ ...old, voice: { ...old.voice, ...partial } }))
  const setPtt = (ptt: string) => update((old) => ({ ...old, hotkeys: { ...old.hotkeys, ptt } }))
  const vad = v.mode === 'vad'
  const micOff = v.muted || v.deafened
  return (
    <>
      <SettingRow label="Bật voice">
        <Switch label="Bật voice" checked={v.enabled} onCheckedChange={(enabled) => set({ enabled })} />
      </SettingRow>
      <SettingRow label="Micro">
        <DeviceSelect label="Micro" value={v.inputDevice} devices={devices.inputs} onChange={(inputDevice) => set({ inputDevice })} />
      </SettingRow>
      <SettingRow label="Loa / tai nghe">
        <DeviceSelect label="Loa" value={v.outputDevice} devices={devices.outputs} onChange={(outputDevice) => set({ outputDevice })} />
      </SettingRow>
      <SettingRow label="Chế độ nói">
        <Segmented
          label="Chế độ nói"
          value={vad ? 'vad' : 'ptt'}
          options={[
            { value: 'ptt', label: 'Nhấn để nói' },
            { value: 'vad', label: 'Tự nhận giọng' },
          ]}
          onValueChange={(mode) => set({ mode })}
          className="w-72"
        />
      </SettingRow>
      {!vad && (
        <SettingRow label="Phím nhấn để nói" hint={compact ? undefined : 'Giữ phím để nói; phím vẫn đến game bình thường'}>
          <HotkeyCapture kind="ptt" value={s.hotkeys.ptt} onChange={setPtt} />
          <Button
            variant="ghost"
            size="sm"
            title={`Về phím mặc định ${DEFAULT_PTT}`}
            disabled={s.hotkeys.ptt === DEFAULT_PTT}
            onClick={() => setPtt(DEFAULT_PTT)}
          >
            Mặc định
          </Button>
        </SettingRow>
      )}
      <SettingRow label={vad ? 'Ngưỡng nhận giọng' : 'Mức micro'} hint={vad && !compact ? 'Kéo vạch vàng; thanh xanh là mức micro hiện tại' : undefined}>
        <LevelMeter level={voice?.level ?? -90} threshold={v.vadThreshold} showThreshold={vad} onThreshold={(vadThreshold) => set({ vadThreshold })} />
      </SettingRow>
      <SettingRow label="Âm lượng micro">
        <SliderField label="Âm lượng micro" value={v.micGain} min={0} max={2} step={0.05} format={percentText} onChange={(micGain) => set({ micGain })} />
      </SettingRow>
      <SettingRow label="Âm lượng nghe">
        <SliderField label="Âm lượng nghe" value={v.volume} min={0} max={2} step={0.05} format={percentText} onChange={(volume) => set({ volume })} />
      </SettingRow>
      {!compact && (
        <>
          <SettingRow label="Kênh bạn bè">
            <Switch label="Kênh bạn bè" checked={v.friends} onCheckedChange={(friends) => set({ friends })} />
          </SettingRow>
          <SettingRow label="Âm thanh theo hướng">
            <Switch label="Âm thanh theo hướng" checked={v.pan} onCheckedChange={(pan) => set({ pan })} />
          </SettingRow>
          <SettingRow label="Tự nghe lại (thử micro)" hint="Phát giọng của bạn ra loa ngay trên máy khi đang nói">
            <Switch label="Tự nghe lại" checked={v.echo} onCheckedChange={(echo) => set({ echo })} />
          </SettingRow>
        </>
      )}
      <SettingRow label="Tắt tiếng">
        <Button
          size="sm"
          variant={micOff ? 'destructive' : 'panel'}
          aria-pressed={micOff}
          disabled={v.deafened}
          title={v.deafened ? 'Micro tắt theo loa; bật loa lại để dùng micro' : undefined}
          onClick={() => update((old) => ({ ...old, voice: { ...old.voice, muted: !old.voice.muted } }))}
        >
          <Icon name={micOff ? 'micOff' : 'mic'} size={15} />
          {micOff ? 'Đang tắt micro' : 'Tắt micro'}
        </Button>
        <Button
          size="sm"
          variant={v.deafened ? 'destructive' : 'panel'}
          aria-pressed={v.deafened}
          onClick={() => update((old) => ({ ...old, voice: { ...old.voice, deafened: !old.voice.deafened } }))}
        >
          <Icon name="headphones" size={15} />
          {v.deafened ? 'Đang tắt loa' : 'Tắt loa'}
        </Button>
      </SettingRow>
    </>
  )
}
