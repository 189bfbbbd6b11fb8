#pragma once
// The diagnostics snapshot: the host's state that helps to read a report, as one JSON object
// (members in name order), with the caller's context laid over it. Safe from any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/json_value.hpp"
#include "platform/shell.hpp"

namespace orvane {

struct App;

// What the game-window watch last saw, copied out of its record.
struct GameDetection {
    std::optional<std::string> game_exe;
    std::optional<bool> game_elevated;  // none: undetermined
    std::optional<std::string> window_mode;
    std::optional<std::string> other_exe;
    std::optional<std::string> other_reason;
    std::uint64_t last_seen_ms = 0;
};

// The overlay's side of the snapshot. Each probe may be empty (nothing known).
struct DiagnosticsProbes {
    std::function<GameDetection()> detection;
    std::function<bool()> launcher_elevated;
    std::function<std::optional<platform::ScreenRect>()> game_window;
};

// Installed once at start-up by the part of the program that watches the game.
void set_diagnostics_probes(DiagnosticsProbes probes);

// Whole seconds since the start (START_TIME_MS; 0 while unset), 0 when the clock reads earlier.
std::uint64_t uptime_seconds(std::uint64_t now_ms);
std::uint64_t uptime_seconds();

// The `detect` object: the watch's findings, with empty texts as null.
json::Value detect_json(const GameDetection& d, std::uint64_t now_ms, bool launcher_elevated, bool game_elevated);

// The snapshot: uptimeS, screen (the overlay window's monitor), overlay (the switches), detect,
// game (the game window's client size when it is in front), settings (four switches); then the
// members of `context` when it is an object, each replacing a member of the same name whole.
json::Value collect_diagnostics(App& app, std::optional<json::Value> context);

}  // namespace orvane
