#pragma once
// The host's own commands, which belong to no feature: open_url.
#include <string_view>

#include "kernel/commands.hpp"

namespace orvane {

void register_host_commands(CommandRegistry& commands);

// open_url's check: an absolute http or https URL, given exactly as it will be opened.
bool is_openable_url(std::string_view text);

}  // namespace orvane
