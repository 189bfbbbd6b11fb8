#pragma once
// The desktop's startup id: what a launcher hands a program it starts (DESKTOP_STARTUP_ID, or on a
// Wayland session an activation token) so that the window it shows counts as the answer to the
// user's action. A second start, which shows no window, hands it to the running instance.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// This start's id from its environment: DESKTOP_STARTUP_ID, else XDG_ACTIVATION_TOKEN; empty for
// none.
std::string startup_id_from_environment();

// The X server time of the user's action, where the id carries one ("..._TIME<ms>", as the
// startup-notification convention writes it); none otherwise.
std::optional<std::uint32_t> startup_id_time(std::string_view id);

// The command line a second start hands over: its own, with its startup id where it has one.
std::vector<std::string> with_startup_id(std::vector<std::string> args, std::string_view id);
// Takes the startup id back out of a handed-over command line; empty for none.
std::string take_startup_id(std::vector<std::string>& args);

}  // namespace orvane::platform
