#pragma once
// Closing down, whichever way the event loop ended (the tray's quit, a signal, an error): the
// reverse of the start. Pending settings saves are written, requests in flight are cancelled, the
// live socket closes, then whatever holds a platform object stops (voice, whose push-to-talk
// probe reads the desktop's keyboard, and the crash watcher, which reads the window system)
// before the overlay lets the desktop go, and the runtime's threads stop last.
#include <chrono>

#include "config/settings_store.hpp"
#include "kernel/app.hpp"

namespace orvane {

class OverlayRuntime;
class ReportRuntime;

struct CloseDownParts {
    SettingsStore& settings;
    OverlayRuntime& overlay;
    ReportRuntime& reports;
    // How long closing down waits for each part that may hang before going on without it.
    std::chrono::milliseconds limit;
};

// Main thread, after the event loop. Blocking.
void close_down(App& app, CloseDownParts parts);

}  // namespace orvane
