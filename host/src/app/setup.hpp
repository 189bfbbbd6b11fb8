#pragma once
// The setup step: brings the running program up once the event loop is ready.
#include <functional>
#include <memory>

#include "live/session.hpp"
#include "voice/handle.hpp"
#include "kernel/app.hpp"
#include "kernel/windows.hpp"

namespace orvane {

// What later parts of the program start from the setup step. An empty hook is a part that this
// build does not have yet; its step is skipped.
struct SetupHooks {
    std::function<void(App&, std::shared_ptr<LiveChannel>)> start_live_feed;
    std::function<std::shared_ptr<VoiceHandle>(App&)> start_voice;
    std::function<void(App&)> style_overlay;
    std::function<void(App&)> style_main;
    std::function<void(App&)> start_game_watch;
    std::function<void(App&)> register_hotkeys;
    std::function<void(App&)> start_hotkey_poll;
    std::function<void(App&)> start_os_probe;
    std::function<void(App&)> start_report_flush;
    std::function<void(App&)> start_crash_watcher;
    std::function<void(App&)> build_tray;
    std::function<void(App&)> start_token_rotation;
    std::function<void(App&)> start_session_refresh;
};

struct SetupOptions {
    bool minimized = false;            // "--minimized" was on the command line
    bool profile_selected = false;     // ORVANE_PROFILE leaves the start-at-log-in entry alone
    Sleep sleep;                       // the pause between window attempts
    // The desktop can carry the overlay (an X11 display, XWayland included); without one the
    // launcher runs alone and the overlay window is never made.
    bool overlay = true;
};

// Main thread, once. Ends the process (exit code 1, through the shell) when "main" cannot be made.
void setup(App& app, const SetupHooks& hooks, const SetupOptions& options);

// Brings the start-at-log-in entry in line with the setting; logs only when it switched.
void sync_autostart(platform::Autostart& autostart, bool wanted);

}  // namespace orvane
