#pragma once
// The overlay's desktop side in the running program: the X11 window system and keyboard, the
// threads that follow the game (the game-window watch and the key poll), and the setup steps that
// start those threads.
#include <memory>
#include <thread>

#include "kernel/app.hpp"
#include "kernel/setup_steps.hpp"
#include "platform/x11_desktop.hpp"

namespace orvane {

class OverlayRuntime {
public:
    // Main thread, after the shell exists. Attaches the desktop to `app` and installs the global
    // shortcut handler; without an X11 display the overlay's desktop side stays off (logged).
    explicit OverlayRuntime(App& app);
    // The same over a given desktop (none: the desktop side stays off).
    OverlayRuntime(App& app, std::unique_ptr<platform::Desktop> desktop);
    // Stops the threads and waits for them, then detaches the desktop and lets it go; the
    // destructor does it too. Whatever else holds the desktop (voice's push-to-talk probe, the
    // crash watcher through the window system) must have stopped before.
    void stop();
    ~OverlayRuntime();
    OverlayRuntime(const OverlayRuntime&) = delete;
    OverlayRuntime& operator=(const OverlayRuntime&) = delete;

    // Whether the desktop can carry the overlay.
    bool available() const { return desktop_ != nullptr; }

    // The setup step's overlay parts; without the desktop there is nothing to follow.
    void start_game_watch();
    void start_hotkey_poll();

private:
    App& app_;
    std::unique_ptr<platform::Desktop> desktop_;
    std::jthread watch_;
    std::jthread poll_;
};

// The setup step's styling of the overlay: it never takes the focus by itself and lets every
// click through to the game.
void style_overlay(App& app);

// Reads the OS label on a thread of its own.
void start_os_probe();

// The overlay's setup steps: its window's style, then the game-window watch, the hotkeys and their
// poll once the windows exist; the OS label for the reports; the tray once everything runs.
void register_overlay_setup(SetupSteps& steps, OverlayRuntime& overlay);

}  // namespace orvane
