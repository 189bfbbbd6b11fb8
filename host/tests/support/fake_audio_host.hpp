/*
 * Stands in for the audio devices by answering from two scripts, one for inputs and one for
 * outputs, which the test fills in and may change between calls. Opening a stream stores its
 * callbacks in a shared record, and the test calls them from there. Nothing is locked, so the test
 * and the code it drives must not use the fake from two threads at once.
 */
#pragma once
// An audio device layer for unit tests: scripted device lists, defaults and configurations, and
// streams whose callbacks the test drives by hand.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_host.hpp"

namespace orvane::testing {

class FakeAudioHost final : public platform::AudioHost {
public:
    struct Device {
        platform::AudioDevice device;
        platform::AudioConfig config{2, 48000, platform::SampleFormat::F32};
    };
    // The two failures are separate: listing_fails affects only devices(), and open_failure only
    // open_stream().
    struct Side {
        std::vector<Device> devices;
        bool listing_fails = false;
        std::optional<std::string> default_id;  // none: no default device
        std::optional<std::string> open_failure;
    };
    // A stream that is open; the test calls its callbacks.
    struct Opened {
        platform::AudioDirection direction;
        std::string device_id;
        platform::AudioConfig config;
        platform::AudioData data;
        platform::AudioError error;
        // Set when the code under test destroys its stream. Both callbacks are empty from then on,
        // so look at this before calling them.
        bool dropped = false;
    };

    Side inputs;
    Side outputs;
    // In the order of opening. Entries stay after their stream is closed, so a test can still see
    // that it was dropped and with which configuration it ran.
    std::vector<std::shared_ptr<Opened>> streams;

    std::expected<std::vector<platform::AudioDevice>, std::string> devices(platform::AudioDirection d) override {
        const Side& s = side(d);
        if (s.listing_fails) return std::unexpected(std::string("listing failed"));
        std::vector<platform::AudioDevice> out;
        for (const auto& dev : s.devices) out.push_back(dev.device);
        return out;
    }
    std::optional<platform::AudioDevice> default_device(platform::AudioDirection d) override {
        const Side& s = side(d);
        for (const auto& dev : s.devices) {
            // An unset default_id equals no string, so the loop finds nothing. An id that is not
            // in the list ends the same way, as no default device.
            if (dev.device.id == s.default_id) return dev.device;
        }
        return std::nullopt;
    }
    // Looks the id up in the current list, so a device that the test removed after it was listed
    // fails here as gone.
    std::expected<platform::AudioConfig, std::string> default_config(platform::AudioDirection d,
                                                                     const platform::AudioDevice& device) override {
        for (const auto& dev : side(d).devices) {
            if (dev.device.id == device.id) return dev.config;
        }
        return std::unexpected(std::string("device is gone"));
    }
    std::expected<std::unique_ptr<platform::AudioStream>, std::string> open_stream(
        platform::AudioDirection d, const platform::AudioDevice& device, const platform::AudioConfig& config,
        platform::AudioData data, platform::AudioError error) override {
        // Only the scripted failure is checked: a device that is not in the list can still be
        // opened.
        if (side(d).open_failure) return std::unexpected(*side(d).open_failure);
        // Owned both by the list and by the returned stream, so the record outlives whichever goes
        // first.
        auto opened = std::make_shared<Opened>(Opened{d, device.id, config, std::move(data), std::move(error)});
        streams.push_back(opened);
        return std::make_unique<Stream>(opened);
    }

    Side& side(platform::AudioDirection d) { return d == platform::AudioDirection::input ? inputs : outputs; }

private:
    struct Stream final : platform::AudioStream {
        explicit Stream(std::shared_ptr<Opened> o) : opened(std::move(o)) {}
        ~Stream() override {
            opened->dropped = true;
            opened->data = nullptr;  // releases the callback's state, as the real layer does
            opened->error = nullptr;
        }
        std::shared_ptr<Opened> opened;
    };
};

}  // namespace orvane::testing
