#pragma once
// The setup step: brings the running program up once the event loop is ready.
#include "config/autostart.hpp"
#include "kernel/app.hpp"
#include "kernel/setup_steps.hpp"
#include "kernel/windows.hpp"

namespace orvane {

struct SetupOptions {
    bool minimized = false;            // "--minimized" was on the command line
    bool profile_selected = false;     // ORVANE_PROFILE leaves the start-at-log-in entry alone
    Sleep sleep;                       // the pause between window attempts
    // The desktop can carry the overlay (an X11 display, XWayland included); without one the
    // launcher runs alone and the overlay window is never made.
    bool overlay = true;
};

// Main thread, once: the features' steps, stage by stage, around the windows and the launcher.
// Ends the process (exit code 1, through the shell) when "main" cannot be made.
void setup(App& app, const SetupSteps& steps, const SetupOptions& options);

}  // namespace orvane
