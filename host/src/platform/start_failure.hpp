#pragma once
// A start that cannot go on says why where the player looks: in a message window, where a display
// can be opened (a player who started the program from a menu sees no standard output).
#include <string_view>

namespace orvane::platform {

// Shows `heading` and `detail` in an error window titled `title` and returns once the player has
// closed it; returns at once where no display can be opened.
void show_start_failure(std::string_view title, std::string_view heading, std::string_view detail);

}  // namespace orvane::platform
