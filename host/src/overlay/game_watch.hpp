#pragma once
// The game-window watch: follows the window in front, recognises the game, keeps the overlay over
// the game's client area (or hides it), ends modes left open elsewhere, and notices when the game
// runs elevated while this program does not.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "kernel/app.hpp"
#include "core/guarded.hpp"
#include "platform/window_system.hpp"

namespace orvane {

inline constexpr std::chrono::milliseconds kWatchPeriod{100};
// A mode this old ends by itself when neither the game nor the overlay is in front.
inline constexpr std::chrono::milliseconds kAutoExitAfter{500};
// The overlay stays up this long after the last mode ended.
inline constexpr std::chrono::milliseconds kModeGrace{300};

// What the last foreground probe saw.
struct GameWindowInfo {
    // The file name of the game's executable, or "UnrealWindow" when only its window told.
    std::optional<std::string> game_executable;
    platform::Elevation game_elevated = platform::Elevation::unknown;
    // "fullscreen", "windowed", "borderless-window" or "unknown".
    std::optional<std::string> window_mode;
    // The last foreground window that was not the game: its executable's file name, and why it
    // was not taken for the game ("cannot_open_process" or "not_game").
    std::optional<std::string> other_executable;
    std::optional<std::string> other_reason;
    std::uint64_t last_seen = 0;  // Unix ms; 0 = never
};

// The process-wide record, created on first use.
Guarded<GameWindowInfo>& game_window_info();

// The part of a path after its last "\" or "/".
std::string_view file_name_part(std::string_view path);
// The executable is the game's: its file name, less ".exe" or ".EXE", is one of the game's image
// names (ignoring ASCII case).
bool is_game_exe(std::string_view path);
// The window is the game's by its class and title.
bool is_game_window(const platform::WindowNames& names);
// "fullscreen", "windowed", "borderless-window", or "unknown" without a layout.
std::string window_mode(const std::optional<platform::WindowLayout>& layout);

// Any thread. The window belongs to another process whose executable (or, when it cannot be
// read, whose window) is the game's.
bool window_is_game(App& app, std::uint64_t window);
// The foreground window's client area when it is the game with a non-empty client area.
std::optional<platform::ScreenRect> foreground_game_window(App& app);

// The watch thread's own state between passes.
struct GameWatchState {
    std::optional<std::uint64_t> previous_foreground;  // none before the first pass
    bool shown = false;                                // this thread shows the overlay
    platform::ScreenRect last_rect;
    bool elevated_notice = false;
    // MODE_LEFT_MS as the last automatic exit set it: no grace counts from that moment.
    std::optional<std::uint64_t> auto_exit_left_ms;
};

// One pass: the foreground probe, the elevation edge, the automatic exit and the placement.
void watch_pass(App& app, GameWatchState& state);

// A mode is on, or the grace after the last one runs: passes are due every kWatchPeriod, as the
// time alone can end a mode or the grace.
bool watch_follows_clock(App& app);

// The thread body until stop is requested: a pass at each change of the windows and flags it
// reads, and every 100 ms (on the app's clock) while the clock matters or where the desktop
// tells no changes.
void watch_game_window(App& app, std::stop_token stop);

}  // namespace orvane
