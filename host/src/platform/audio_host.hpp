#pragma once
// The audio device layer: device lists and defaults, a device's default configuration, and
// running streams whose data callback is called on the layer's own thread with each buffer of
// interleaved samples. Linux: libpulse (PulseAudio, or PipeWire's pulse server). Tests use a fake.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

enum class AudioDirection { input, output };

enum class SampleFormat { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

std::string_view sample_format_name(SampleFormat format);
std::size_t sample_bytes(SampleFormat format);

struct AudioDevice {
    std::string id;                   // the layer's own key for opening the device
    std::optional<std::string> name;  // the display name; none when it cannot be read
};

struct AudioConfig {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    SampleFormat format = SampleFormat::F32;
};

// A stream's data callback: `samples` points at `frames` × channels interleaved samples of the
// stream's format; a capture stream reads them, a playback stream must fill them all.
using AudioData = std::function<void(void* samples, std::size_t frames)>;
// Called with the layer's description when a running stream fails.
using AudioError = std::function<void(const std::string& text)>;

// A running stream. Destroying it stops it and releases the device; once the destructor has
// returned, neither callback runs again (and both are destroyed).
class AudioStream {
public:
    virtual ~AudioStream() = default;
    // Paused, the stream keeps its device but moves no sound and calls its data callback no more:
    // a paused playback stream plays nothing (not even silence), a paused capture stream records
    // nothing. Any thread; returns without waiting for the server.
    virtual void set_paused(bool paused) { (void)paused; }
};

class AudioHost {
public:
    virtual ~AudioHost() = default;

    // A fresh enumeration, in the layer's order. Inputs are microphones only: the monitors of
    // speakers are never listed as inputs.
    virtual std::expected<std::vector<AudioDevice>, std::string> devices(AudioDirection direction) = 0;
    virtual std::optional<AudioDevice> default_device(AudioDirection direction) = 0;
    virtual std::expected<AudioConfig, std::string> default_config(AudioDirection direction,
                                                                   const AudioDevice& device) = 0;
    // Builds the stream with `config` and starts it.
    virtual std::expected<std::unique_ptr<AudioStream>, std::string> open_stream(AudioDirection direction,
                                                                                 const AudioDevice& device,
                                                                                 const AudioConfig& config,
                                                                                 AudioData data, AudioError error) = 0;
};

// The system's audio host: libpulse with low-latency buffers (playback about 40 ms ahead, asked for
// in 20 ms pieces; capture in 20 ms fragments). Never fails to construct; a missing server shows as failed listings and
// streams, and every call tries to reach the server again.
std::shared_ptr<AudioHost> make_system_audio_host(std::string application_name);

}  // namespace orvane::platform
