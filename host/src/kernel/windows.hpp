#pragma once
// The two windows: creation from their manifest records with retries, bringing the launcher to
// the front, close handling and the reaction to a second start.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "kernel/manifest.hpp"
#include "platform/shell.hpp"

namespace orvane {

using Sleep = std::function<void(std::chrono::milliseconds)>;

inline constexpr int kWindowAttempts = 20;
inline constexpr std::chrono::milliseconds kWindowRetryPause{500};

// The shell's options for a manifest window record.
const platform::WindowOptions& window_options(const WindowConfig& config);

// Main thread. Creates the window with this label from its manifest record: up to 20 attempts,
// each failure logged and followed by the removal of a half-made window and a 500 ms pause.
bool create_window_with_retry(platform::Shell& shell, std::string_view label, const Sleep& sleep);

// Any thread: shows, restores and focuses "main", then tells its page main://visible true.
// `startup_id`: the desktop's id of the user's action that asked (a second start's), if any.
void show_main(platform::Shell& shell, std::string startup_id = {});

// Main thread: a close request. "main" hides and tells its page; "overlay" refuses.
void on_close_requested(platform::Shell& shell, std::string_view label);

}  // namespace orvane
