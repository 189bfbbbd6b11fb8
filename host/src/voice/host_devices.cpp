/*
 * Connects voice chat's capture and playback streams to the platform's audio layer. Opening either
 * one runs the same path: look up the device, take its default configuration, build a callback for
 * that configuration's sample type, and open the stream with an error handler that raises a shared
 * flag. The callback owns the capture or playback state, so that state lives as long as the layer
 * keeps the callback. Device names pass through one conversion for both listing and lookup, so a
 * name taken from the list finds its device again.
 */
#include "voice/host_devices.hpp"

#include <mutex>

#include "core/json_writer.hpp"
#include "core/log.hpp"
#include "core/utf8.hpp"
#include "voice/audio_callbacks.hpp"

namespace orvane {

namespace {

platform::AudioDirection layer_direction(AudioDirection d) {
    return d == AudioDirection::input ? platform::AudioDirection::input : platform::AudioDirection::output;
}

// The name by which the device is listed and chosen: the layer's text, with anything that is not
// UTF-8 replaced, so that the pages and the settings hold the same text as the lookup.
std::optional<std::string> device_name(const platform::AudioDevice& device) {
    // An unreadable name stays absent instead of becoming an empty string, so it can neither be
    // listed nor match a wanted name.
    if (!device.name) return std::nullopt;
    return decode_utf8_lossy(*device.name);
}

class HostStream final : public VoiceStream {
public:
    explicit HostStream(std::unique_ptr<platform::AudioStream> stream) : stream_(std::move(stream)) {}
    void set_paused(bool paused) override { stream_->set_paused(paused); }

private:
    // Sole owner: destroying the wrapper destroys the layer's stream with it.
    std::unique_ptr<platform::AudioStream> stream_;
};

// Logs a running stream's failure and raises the broken flag, which the engine's device check
// reads; the stream itself is left running.
platform::AudioError stream_error(AudioDirection direction, std::shared_ptr<std::atomic<bool>> broken) {
    // The handler holds its own reference to the flag, so a late error report still has something
    // valid to write to.
    return [direction, broken = std::move(broken)](const std::string& text) {
        if (direction == AudioDirection::input) log::warn(log::kVoiceAudio, "voice mic: {}", text);
        else log::warn(log::kVoiceAudio, "voice out: {}", text);
        // Relaxed order is enough because the flag publishes no other data.
        broken->store(true, std::memory_order_relaxed);
    };
}

// The shared opening path for both directions. `make_data` runs only once the configuration is
// known, since the sample type, channel count and rate decide which callback and state are needed.
// Each step that fails returns its error text, and nothing stays open.
template <class Make>
std::expected<std::unique_ptr<VoiceStream>, std::string> open_stream(platform::AudioHost& host, AudioDirection direction,
                                                                     const std::optional<std::string>& wanted,
                                                                     std::shared_ptr<std::atomic<bool>> broken,
                                                                     Make make_data) {
    // A wanted device that is missing is no error here: the lookup falls back to the system
    // default.
    auto device = find_audio_device(host, direction, wanted);
    if (!device) return std::unexpected(device.error());
    auto config = host.default_config(layer_direction(direction), *device);
    if (!config) return std::unexpected(config.error());
    platform::AudioData data = make_data(*config);
    // An empty callback is how `make_data` reports a sample type it has no code for.
    if (!data) return std::unexpected(fmt::format("format {}", platform::sample_format_name(config->format)));
    auto stream = host.open_stream(layer_direction(direction), *device, *config, std::move(data),
                                   stream_error(direction, std::move(broken)));
    if (!stream) return std::unexpected(stream.error());
    return std::make_unique<HostStream>(std::move(*stream));
}

// The capture callback for the configuration's sample type; none for the types voice cannot use.
template <class T>
platform::AudioData capture_for(std::shared_ptr<CaptureState> state, std::size_t channels) {
    return [state = std::move(state), channels](void* samples, std::size_t frames) {
        // The layer counts frames, the span counts single samples: 480 frames of 2 channels make a
        // span of 960 values.
        voice_input_callback<T>(*state, std::span<const T>(static_cast<const T*>(samples), frames * channels));
    };
}

template <class T>
platform::AudioData playback_for(std::shared_ptr<PlaybackState> state, std::size_t channels) {
    return [state = std::move(state), channels](void* samples, std::size_t frames) {
        voice_output_callback<T>(*state, std::span<T>(static_cast<T*>(samples), frames * channels));
    };
}

// Turns the run-time sample format into a compile-time type, so each callback is instantiated for
// one type and needn't test the format while audio runs. A format added here also has to be
// supported by both voice callbacks.
template <class State, template <class> class Pick>
platform::AudioData for_format(platform::SampleFormat format, std::shared_ptr<State> state, std::size_t channels) {
    switch (format) {
        case platform::SampleFormat::I16: return Pick<std::int16_t>::make(std::move(state), channels);
        case platform::SampleFormat::I32: return Pick<std::int32_t>::make(std::move(state), channels);
        case platform::SampleFormat::U16: return Pick<std::uint16_t>::make(std::move(state), channels);
        case platform::SampleFormat::F32: return Pick<float>::make(std::move(state), channels);
        default: return {};
    }
}

// A class wrapper, because a function template such as `capture_for` cannot be passed as a
// template template argument.
template <class T>
struct CapturePick {
    static platform::AudioData make(std::shared_ptr<CaptureState> s, std::size_t c) { return capture_for<T>(std::move(s), c); }
};
template <class T>
struct PlaybackPick {
    static platform::AudioData make(std::shared_ptr<PlaybackState> s, std::size_t c) { return playback_for<T>(std::move(s), c); }
};

std::vector<std::string> names_of(platform::AudioHost& host, platform::AudioDirection direction) {
    std::vector<std::string> names;
    auto devices = host.devices(direction);
    if (!devices) return names;
    for (const auto& device : *devices) {
        if (auto name = device_name(device)) names.push_back(std::move(*name));
    }
    return names;
}

}  // namespace

std::expected<platform::AudioDevice, std::string> find_audio_device(platform::AudioHost& host, AudioDirection direction,
                                                                    const std::optional<std::string>& wanted) {
    if (wanted) {
        auto devices = host.devices(layer_direction(direction));
        if (devices) {
            for (auto& device : *devices) {
                // An absent name never equals the wanted one, so a device with an unreadable name
                // is passed over.
                if (device_name(device) == *wanted) return std::move(device);
            }
        }
    }
    // Reached with no wanted name, with a failed listing and with a name that no device bears; the
    // caller cannot tell these apart from the result.
    if (auto fallback = host.default_device(layer_direction(direction))) return std::move(*fallback);
    return std::unexpected(std::string("no device"));
}

// Uses the same lookup as the open functions, so it names the device they would pick at this
// moment, fall-back included. No value means either that there is no device or that its name
// cannot be read.
std::optional<std::string> HostVoiceDevices::resolved_device_name(AudioDirection direction,
                                                                  const std::optional<std::string>& wanted) {
    auto device = find_audio_device(*host_, direction, wanted);
    if (!device) return std::nullopt;
    return device_name(*device);
}

std::expected<std::unique_ptr<VoiceStream>, std::string> HostVoiceDevices::open_capture(
    const std::optional<std::string>& wanted, MicFrameSender frames, std::shared_ptr<std::atomic<bool>> broken) {
    return open_stream(*host_, AudioDirection::input, wanted, std::move(broken),
                       [&](const platform::AudioConfig& config) {
                           // Capturing by reference is sound because `open_stream` calls this
                           // before it returns. Every opening gets a fresh state, so nothing
                           // carries over from a stream with another rate or channel count.
                           auto state = std::make_shared<CaptureState>(frames, config.channels, config.rate);
                           return for_format<CaptureState, CapturePick>(config.format, std::move(state), config.channels);
                       });
}

std::expected<std::unique_ptr<VoiceStream>, std::string> HostVoiceDevices::open_playback(
    const std::optional<std::string>& wanted, std::shared_ptr<OutputQueue> queue,
    std::shared_ptr<std::atomic<bool>> broken) {
    return open_stream(*host_, AudioDirection::output, wanted, std::move(broken),
                       [&](const platform::AudioConfig& config) {
                           // The state is new for each stream but the queue is the caller's, so a
                           // reopened stream goes on reading from the same queue.
                           auto state = std::make_shared<PlaybackState>(queue, config.channels, config.rate);
                           return for_format<PlaybackState, PlaybackPick>(config.format, std::move(state), config.channels);
                       });
}

AudioDeviceList list_audio_devices(platform::AudioHost& host) {
    AudioDeviceList list;
    list.inputs = names_of(host, platform::AudioDirection::input);
    list.outputs = names_of(host, platform::AudioDirection::output);
    return list;
}

std::string audio_device_list_json(const AudioDeviceList& list) {
    std::string out = "{\"inputs\":[";
    // The comma goes before every name but the first, so an empty list gives `[]`. Inputs "a" and
    // "b" with no outputs give {"inputs":["a","b"],"outputs":[]}.
    auto append_all = [&out](const std::vector<std::string>& names) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) out += ',';
            json::append_string(out, names[i]);
        }
    };
    append_all(list.inputs);
    out += "],\"outputs\":[";
    append_all(list.outputs);
    out += "]}";
    return out;
}

std::shared_ptr<platform::AudioHost> system_audio_host() {
    // A local static is initialised once even if several threads call at the same time, and its
    // reference keeps the host alive after callers drop theirs.
    static std::shared_ptr<platform::AudioHost> host = platform::make_system_audio_host("Orvane");
    return host;
}

}  // namespace orvane
