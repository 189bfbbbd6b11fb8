#include "voice/commands.hpp"

#include "auth/state.hpp"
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

}  // namespace

void register_voice_commands(CommandRegistry& commands) {
    commands.add_async("audio_devices", audio_devices);
    // A page shows the microphone's level meter (on) or no longer does (off).
    commands.add_typed<MeterArgs>("set_voice_meter", [](App& app, MeterArgs args) {
        if (auto* voice = app.state.voice.get()) (*voice)->set_meter(args.on);
        return null_answer();
    });
}

}  // namespace orvane
