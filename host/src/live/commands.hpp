#pragma once
// The live feed's commands: live_status.
#include "kernel/commands.hpp"

namespace orvane {

void register_live_commands(CommandRegistry& commands);

}  // namespace orvane
