// The menu's voice panel: the link and the settings, or in mini form the
// microphone's level and what it listens to.

import type { Settings } from '../../ipc/types'
import { Icon } from '../../lib/icons'
import { useVoiceState } from '../../stores/liveStore'
import type { SettingsEdit } from '../../stores/settings'
import { cn } from '../../ui/cn'
import { Skeleton } from '../../ui/skeleton'
import { LevelMeter } from '../../settings/LevelMeter'
import { useAudioDevices, VoiceSettingsForm, VoiceStatusLine } from '../../settings/voice'

export function voiceModeLine(s: Settings): string {
  if (s.voice.deafened) return 'Đang tắt loa và micro'
  if (s.voice.muted) return 'Đang tắt micro'
  if (s.voice.mode === 'vad') return 'Tự nhận giọng'
  return `Giữ ${s.hotkeys.ptt} để nói`
}

export function VoicePanel({ settings, update, detail, mini }: { settings: Settings; update: (edit: SettingsEdit) => void; detail: boolean; mini: boolean }) {
  const voice = useVoiceState()
  const devices = useAudioDevices()
  if (mini) {
    const off = settings.voice.muted || settings.voice.deafened
    return (
      <div className="flex flex-col gap-1.5">
        <VoiceStatusLine voice={voice} />
        <div className="flex items-center gap-2">
          <Icon
            name={off ? 'micOff' : 'mic'}
            size={16}
            className={cn(off ? 'text-danger-hi' : voice?.talking ? 'text-sage' : 'text-mute')}
          />
          <div className="min-w-0 flex-1">
            <LevelMeter
              level={voice?.level ?? -90}
              threshold={settings.voice.vadThreshold}
              onThreshold={() => {}}
              showThreshold={settings.voice.mode === 'vad'}
            />
          </div>
        </div>
        <div className="text-[12px] text-mute">{voiceModeLine(settings)}</div>
      </div>
    )
  }
  const rows = 8 + (settings.voice.mode === 'vad' ? 0 : 1) + (detail ? 3 : 0)
  return (
    <div className="flex flex-col gap-3">
      <VoiceStatusLine voice={voice} devices={devices} />
      {devices === null ? (
        Array.from({ length: rows }, (_, i) => <Skeleton key={i} className="h-9" />)
      ) : (
        <VoiceSettingsForm s={settings} update={update} voice={voice} devices={devices} compact={!detail} />
      )}
    </div>
  )
}
