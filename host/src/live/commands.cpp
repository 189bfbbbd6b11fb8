/*
 * Registers two asynchronous commands and live_status, which answers from the stored LIVE_STATUS
 * as a JSON string without asking the service.
 */
#include "live/commands.hpp"

#include "live/server_status.hpp"
#include "live/session.hpp"

namespace orvane {

void register_live_commands(CommandRegistry& commands) {
    commands.add_async("recent_kills", recent_kills_command);
    commands.add_async("server_status", server_status_command);
    commands.add_plain("live_status", [](App&) -> platform::CommandResult { return json_string(LIVE_STATUS.get()); });
}

}  // namespace orvane
