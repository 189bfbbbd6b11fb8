/*
 * Builds the callbacks through which a diagnostics snapshot reads the game watch. Nothing is read
 * here: each callback fetches current values when it is called.
 */
#include "overlay/diagnostics_probes.hpp"

#include "overlay/game_watch.hpp"
#include "overlay/overlay_modes.hpp"

namespace orvane {

DiagnosticsProbes game_watch_probes(App& app) {
    DiagnosticsProbes probes;
    probes.detection = [] {
        return game_window_info().with_lock([](const GameWindowInfo& info) {
            GameDetection d;
            d.game_exe = info.game_executable;
            // Unknown elevation leaves the field unassigned, so it is not mistaken for a plain no.
            if (info.game_elevated != platform::Elevation::unknown)
                d.game_elevated = info.game_elevated == platform::Elevation::yes;
            d.window_mode = info.window_mode;
            d.other_exe = info.other_executable;
            d.other_reason = info.other_reason;
            d.last_seen_ms = info.last_seen;
            return d;
        });
    };
    probes.launcher_elevated = [] { return launcher_elevated(); };
    // Captures app by reference, so the probes must not outlive it.
    probes.game_window = [&app] { return foreground_game_window(app); };
    return probes;
}

}  // namespace orvane
