#pragma once
// What the reports' diagnostics snapshot reads of the game-window watch.
#include "kernel/app.hpp"
#include "report/diagnostics.hpp"

namespace orvane {

DiagnosticsProbes game_watch_probes(App& app);

}  // namespace orvane
