#pragma once
// Voice chat's devices over the system's audio host: the lookup by name with the system default
// as fall-back, the two streams with their callbacks, and the device list command's listing.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_host.hpp"
#include "voice/voice_devices.hpp"

namespace orvane {

// The device that `wanted` names (the first of that exact name in the layer's order), else the
// system default; the error is "no device".
std::expected<platform::AudioDevice, std::string> find_audio_device(platform::AudioHost& host, AudioDirection direction,
                                                                    const std::optional<std::string>& wanted);

class HostVoiceDevices final : public VoiceDevices {
public:
    explicit HostVoiceDevices(std::shared_ptr<platform::AudioHost> host) : host_(std::move(host)) {}

    std::optional<std::string> resolved_device_name(AudioDirection direction,
                                                    const std::optional<std::string>& wanted) override;
    std::expected<std::unique_ptr<VoiceStream>, std::string> open_capture(
        const std::optional<std::string>& wanted, MicFrameSender frames, std::shared_ptr<std::atomic<bool>> broken) override;
    std::expected<std::unique_ptr<VoiceStream>, std::string> open_playback(
        const std::optional<std::string>& wanted, std::shared_ptr<OutputQueue> queue,
        std::shared_ptr<std::atomic<bool>> broken) override;

private:
    std::shared_ptr<platform::AudioHost> host_;
};

struct AudioDeviceList {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

// Both directions as the layer lists them now: a failed listing gives an empty list, a device
// whose name cannot be read is left out, duplicates stay. Blocking.
AudioDeviceList list_audio_devices(platform::AudioHost& host);

// {"inputs":[...],"outputs":[...]}, names made valid UTF-8.
std::string audio_device_list_json(const AudioDeviceList& list);

// The one audio host of this process, made on first use.
std::shared_ptr<platform::AudioHost> system_audio_host();

}  // namespace orvane
