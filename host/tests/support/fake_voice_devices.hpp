#pragma once
// A device layer for the voice engine's tests: named devices that open or fail on request, and
// a count of the streams running, so that tests see every open and close.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "voice/voice_devices.hpp"

namespace orvane::testing {

class FakeVoiceDevices final : public VoiceDevices {
public:
    // What the wanted names resolve to; none: no device in that direction.
    std::optional<std::string> input_device = "Built-in Microphone";
    std::optional<std::string> output_device = "Built-in Speakers";
    // A failure text makes that direction's opening fail with it.
    std::optional<std::string> input_failure;
    std::optional<std::string> output_failure;

    int capture_opens = 0;
    int playback_opens = 0;
    std::shared_ptr<int> running = std::make_shared<int>(0);
    // Whether the last capture and playback streams are paused now.
    std::shared_ptr<std::atomic<bool>> capture_paused = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> playback_paused = std::make_shared<std::atomic<bool>>(false);
    // What the last capture and playback streams were given.
    std::optional<MicFrameSender> frames;
    std::shared_ptr<OutputQueue> queue;
    std::shared_ptr<std::atomic<bool>> broken;

    std::optional<std::string> resolved_device_name(AudioDirection direction,
                                                    const std::optional<std::string>&) override {
        return direction == AudioDirection::input ? input_device : output_device;
    }

    std::expected<std::unique_ptr<VoiceStream>, std::string> open_capture(
        const std::optional<std::string>&, MicFrameSender sender, std::shared_ptr<std::atomic<bool>> flag) override {
        ++capture_opens;
        if (input_failure) return std::unexpected(*input_failure);
        frames = std::move(sender);
        broken = std::move(flag);
        *capture_paused = false;
        return std::make_unique<Stream>(running, capture_paused);
    }

    std::expected<std::unique_ptr<VoiceStream>, std::string> open_playback(
        const std::optional<std::string>&, std::shared_ptr<OutputQueue> q,
        std::shared_ptr<std::atomic<bool>> flag) override {
        ++playback_opens;
        if (output_failure) return std::unexpected(*output_failure);
        queue = std::move(q);
        broken = std::move(flag);
        *playback_paused = false;
        return std::make_unique<Stream>(running, playback_paused);
    }

private:
    struct Stream final : VoiceStream {
        Stream(std::shared_ptr<int> count, std::shared_ptr<std::atomic<bool>> paused_flag)
            : running(std::move(count)), paused(std::move(paused_flag)) {
            ++*running;
        }
        ~Stream() override { --*running; }
        void set_paused(bool p) override { *paused = p; }
        std::shared_ptr<int> running;
        std::shared_ptr<std::atomic<bool>> paused;
    };
};

}  // namespace orvane::testing
