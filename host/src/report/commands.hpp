#pragma once
// The reports' commands: report_error from the pages and send_log.
#include "kernel/commands.hpp"

namespace orvane {

void register_report_commands(CommandRegistry& commands);

}  // namespace orvane
