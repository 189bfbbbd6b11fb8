#include "voice/commands.hpp"

#include "kernel/app.hpp"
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

}  // namespace

void register_voice_commands(CommandRegistry& commands) { commands.add_async("audio_devices", audio_devices); }

}  // namespace orvane
