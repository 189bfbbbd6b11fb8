// Proximity voice: the engine's state and the voice settings.

import { useSettings } from '../../stores/settings'
import { useVoiceState } from '../../stores/liveStore'
import { VoiceSettingsForm, VoiceStatusLine, useAudioDevices } from '../../settings/voice'
import { PanelCard } from '../../ui/bits'
import { SettingsSection } from '../../ui/collapse'
import { Skeleton } from '../../ui/skeleton'

export function VoicePage() {
  const [s, update] = useSettings()
  const devices = useAudioDevices()
  const voice = useVoiceState()
  if (!s || !devices) {
    return (
      <section aria-label="Voice" className="flex flex-col gap-4">
        <Skeleton className="h-16" />
        <Skeleton className="h-64" />
        <Skeleton className="h-40" />
      </section>
    )
  }
  return (
    <section aria-label="Voice" className="mx-auto flex max-w-3xl flex-col gap-4">
      <PanelCard className="px-5">
        <VoiceStatusLine voice={voice} devices={devices} />
      </PanelCard>
      <SettingsSection>
        <VoiceSettingsForm s={s} update={update} voice={voice} devices={devices} />
      </SettingsSection>
    </section>
  )
}
