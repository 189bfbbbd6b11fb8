#pragma once
// Voice chat's commands: audio_devices, set_voice_meter.
#include "kernel/commands.hpp"

namespace orvane {

void register_voice_commands(CommandRegistry& commands);

}  // namespace orvane
