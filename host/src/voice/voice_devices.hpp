#pragma once
// What the voice engine needs of the audio device layer. The engine decides when streams open
// and close and what a failure means for the player; an implementation of VoiceDevices finds the
// devices, opens the streams in their default configuration and runs the capture and playback
// callbacks on its own threads:
//   - a capture stream sends every 960-sample mono 48 kHz frame to the engine's ring on the
//     sender it was given, never waiting;
//   - a playback stream takes stereo frames from the OutputQueue with try_take and plays silence
//     for whatever it could not take;
//   - either raises `broken` (and logs "voice mic: {}" / "voice out: {}") when it fails while
//     running, and the engine's periodic check reopens both.
#include <atomic>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "voice/engine_channel.hpp"
#include "voice/output_queue.hpp"

namespace orvane {

enum class AudioDirection { input, output };

// A running stream. Destroying it stops the stream and releases its device; once the destructor
// has returned, none of its callbacks runs again.
class VoiceStream {
public:
    virtual ~VoiceStream() = default;
    // Paused, the stream holds its device but its callback no longer runs: no silence is played
    // and nothing is recorded. Returns at once.
    virtual void set_paused(bool paused) { (void)paused; }
};

class VoiceDevices {
public:
    virtual ~VoiceDevices() = default;

    // The name of the device that `wanted` resolves to now: the first device of that exact name,
    // else the system default; none when there is no device or its name cannot be read.
    virtual std::optional<std::string> resolved_device_name(AudioDirection direction,
                                                             const std::optional<std::string>& wanted) = 0;

    // Opens and starts a stream on the device `wanted` resolves to. The error is the text for the
    // log line ("no device", "format F64", or the layer's own words).
    virtual std::expected<std::unique_ptr<VoiceStream>, std::string> open_capture(
        const std::optional<std::string>& wanted, MicFrameSender frames, std::shared_ptr<std::atomic<bool>> broken) = 0;
    virtual std::expected<std::unique_ptr<VoiceStream>, std::string> open_playback(
        const std::optional<std::string>& wanted, std::shared_ptr<OutputQueue> queue,
        std::shared_ptr<std::atomic<bool>> broken) = 0;
};

// A machine without an audio device layer: no device in either direction.
class NoVoiceDevices final : public VoiceDevices {
public:
    std::optional<std::string> resolved_device_name(AudioDirection, const std::optional<std::string>&) override {
        return std::nullopt;
    }
    std::expected<std::unique_ptr<VoiceStream>, std::string> open_capture(const std::optional<std::string>&,
                                                                          MicFrameSender,
                                                                          std::shared_ptr<std::atomic<bool>>) override {
        return std::unexpected(std::string("no device"));
    }
    std::expected<std::unique_ptr<VoiceStream>, std::string> open_playback(const std::optional<std::string>&,
                                                                           std::shared_ptr<OutputQueue>,
                                                                           std::shared_ptr<std::atomic<bool>>) override {
        return std::unexpected(std::string("no device"));
    }
};

}  // namespace orvane
