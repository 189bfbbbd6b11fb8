#include "voice/commands.hpp"

namespace orvane {

namespace {

Task<platform::CommandResult> audio_devices_not_built(App&, CommandArgs) { co_return not_built("thoại"); }

}  // namespace

void register_voice_commands(CommandRegistry& commands) { commands.add_async("audio_devices", audio_devices_not_built); }

}  // namespace orvane
