#pragma once
// The setup step's parts: each feature registers what it starts at the stage of the setup it
// needs, and the setup runs the stages in their order, the steps of one stage in the order they
// were registered.
#include <functional>
#include <string>
#include <vector>

#include "kernel/app.hpp"

namespace orvane {

// The stages of the setup, in the order it reaches them.
enum class SetupStage {
    // Before any window: what the windows will show (the live feed, voice).
    services,
    // The overlay window exists; skipped when it could not be made.
    overlay_window,
    // The windows exist: what acts on them (the game-window watch, the hotkeys and their poll).
    windows,
    // The reporting gate holds the saved setting: what the reports describe starts being read.
    report_probes,
    // What sends reports and watches for crashes.
    reporting,
    // Everything runs: the ways in from the desktop (the tray).
    ready,
    // The launcher is up (shown, unless started minimized): signing in with a stored token.
    shown,
};

class SetupSteps {
public:
    using Step = std::function<void(App&)>;

    // Start-up wiring, before the setup runs. `name` says what the step starts.
    void add(SetupStage stage, std::string name, Step step);

    // Main thread, from the setup: the steps of `stage`, in the order added.
    void run(SetupStage stage, App& app) const;

    // The names of every step in the order the setup runs them.
    std::vector<std::string> names() const;

private:
    struct Entry {
        SetupStage stage;
        std::string name;
        Step step;
    };
    std::vector<Entry> steps_;
};

}  // namespace orvane
