#pragma once
// The account's commands: sign-in and sign-out, the web service's proxied API, server status,
// kills, dino pictures and updates.
#include "kernel/commands.hpp"

namespace orvane {

void register_auth_commands(CommandRegistry& commands);

}  // namespace orvane
