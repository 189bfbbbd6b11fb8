#include "voice/commands.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "voice/handle.hpp"
#include "kernel/app.hpp"
#include "voice/handle.hpp"
#include "voice/host_devices.hpp"

namespace orvane {

namespace {

// The listing enumerates the devices afresh and may block: it runs on the blocking pool.
Task<platform::CommandResult> audio_devices(App& app, CommandArgs) {
    auto host = system_audio_host();
    auto listing = [host] { return audio_device_list_json(list_audio_devices(*host)); };
    auto listed = app.runtime.blocking(std::move(listing));
    std::string json = co_await std::move(listed);
    co_return json;
}

struct MeterArgs {
    bool on = false;
    static constexpr auto command_args() { return std::tuple{arg("on", &MeterArgs::on)}; }
};

// The level meters each window's page has on screen. A page that goes without taking its meters
// off (reloaded, or its web process lost) has them taken off when its window loads a page again.
// An "off" finding none of its window's meters counted (one of the page before the reload) takes
// off nothing, so one window never takes off another's meter.
class WindowMeters {
public:
    void set(VoiceHandle& voice, std::string_view window, bool on) {
        // Held while the engine is told, so that its count follows these counts in order.
        std::lock_guard held(lock_);
        auto it = shown_.find(window);
        if (on) {
            if (it == shown_.end()) it = shown_.emplace(std::string(window), 0).first;
            ++it->second;
        } else {
            if (it == shown_.end()) return;
            if (--it->second == 0) shown_.erase(it);
        }
        voice.set_meter(on);
    }

    void page_loading(VoiceHandle& voice, std::string_view window) {
        std::lock_guard held(lock_);
        auto it = shown_.find(window);
        if (it == shown_.end()) return;
        for (std::uint32_t left = it->second; left > 0; --left) voice.set_meter(false);
        shown_.erase(it);
    }

private:
    std::mutex lock_;
    std::map<std::string, std::uint32_t, std::less<>> shown_;
};

}  // namespace

void register_voice_commands(App& app) {
    app.commands.add_async("audio_devices", audio_devices);
    // A page shows the microphone's level meter (on) or no longer does (off).
    auto meters = std::make_shared<WindowMeters>();
    app.commands.add_typed<MeterArgs>("set_voice_meter", [meters](App& caller, MeterArgs args, std::string_view window) {
        if (auto* voice = caller.parts.get<VoiceState>().handle.get()) meters->set(**voice, window, args.on);
        return null_answer();
    });
    app.shell.set_page_loading_handler([meters, &app](std::string_view window) {
        if (auto* voice = app.parts.get<VoiceState>().handle.get()) meters->page_loading(**voice, window);
    });
}

}  // namespace orvane
