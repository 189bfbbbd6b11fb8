#pragma once
// The overlay's commands: its modes, the typing flag, the keep-alive pong and the elevated notice.
#include "kernel/commands.hpp"

namespace orvane {

void register_overlay_commands(CommandRegistry& commands);

}  // namespace orvane
