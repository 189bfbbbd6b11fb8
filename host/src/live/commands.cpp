#include "live/commands.hpp"

#include "live/session.hpp"

namespace orvane {

void register_live_commands(CommandRegistry& commands) {
    commands.add_plain("live_status", [](App&) -> platform::CommandResult { return json_string(LIVE_STATUS.get()); });
}

}  // namespace orvane
