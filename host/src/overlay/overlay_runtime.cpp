/*
 * Connects the overlay's desktop side to the program and runs its threads. An opened desktop is
 * published through the App as window system and keyboard, and its shortcuts are passed to
 * on_global_shortcut. The setup steps later start the game watch and the key poll, which work on
 * that same App until stop() ends them. Without a desktop both starts do nothing, so the steps can
 * be registered either way.
 */
#include "overlay/overlay_runtime.hpp"

#include "overlay/game_watch.hpp"
#include "overlay/hotkeys.hpp"
#include "platform/os_info.hpp"
#include "overlay/overlay_modes.hpp"
#include "overlay/tray.hpp"
#include "core/log.hpp"
#include "core/panic.hpp"

namespace orvane {

namespace {

// The product's background threads carry no name of their own; a panic ends only the thread.
template <class F>
std::jthread spawn_thread(F fn) {
    // The catch is needed because an exception that leaves a thread's function ends the whole
    // process.
    return std::jthread([fn = std::move(fn)](std::stop_token stop) mutable {
        try {
            fn(std::move(stop));
        } catch (...) {
            panic_from_exception(std::current_exception());
        }
    });
}

}  // namespace

void style_overlay(App& app) {
    if (!app.shell.has_window(kOverlayLabel)) return;
    app.shell.set_accept_focus(kOverlayLabel, false);
    app.shell.set_click_through(kOverlayLabel, true);
}

namespace {

std::unique_ptr<platform::Desktop> x11_desktop_or_none() {
    auto desktop = platform::open_x11_desktop();
    if (desktop) return std::move(*desktop);
    log::warn(log::kLib, "overlay desktop unavailable ({}): the overlay needs X11/XWayland", desktop.error());
    return nullptr;
}

}  // namespace

OverlayRuntime::OverlayRuntime(App& app) : OverlayRuntime(app, x11_desktop_or_none()) {}

OverlayRuntime::OverlayRuntime(App& app, std::unique_ptr<platform::Desktop> desktop) : app_(app) {
    if (!desktop) return;
    desktop_ = std::move(desktop);
    app_.window_system = desktop_.get();
    app_.keyboard = desktop_.get();
    App* a = &app_;
    desktop_->set_shortcut_handler([a](const platform::Shortcut& shortcut, platform::ShortcutState state) {
        on_global_shortcut(*a, shortcut, state);
    });
}

OverlayRuntime::~OverlayRuntime() { stop(); }

void OverlayRuntime::stop() {
    // Both threads are asked to stop before either is joined, so they wind down side by side and
    // not one after the other.
    watch_.request_stop();
    poll_.request_stop();
    if (watch_.joinable()) watch_.join();
    if (poll_.joinable()) poll_.join();
    // Comes after the joins, since the threads reach the desktop through the App. A second call
    // finds nothing to join and no desktop, so the destructor may follow an explicit stop().
    if (desktop_) {
        desktop_->set_shortcut_handler(nullptr);
        app_.window_system = nullptr;
        app_.keyboard = nullptr;
        desktop_.reset();
    }
}

void OverlayRuntime::start_game_watch() {
    if (!desktop_) return;
    watch_ = spawn_thread([this](std::stop_token stop) { watch_game_window(app_, std::move(stop)); });
}

void OverlayRuntime::start_hotkey_poll() {
    if (!desktop_) return;
    poll_ = spawn_thread([this](std::stop_token stop) { poll_single_key_hotkeys(app_, std::move(stop)); });
}

void start_os_probe() {
    // Detached because the temporary jthread would otherwise join in its destructor and hold up
    // the setup until the probe is done.
    spawn_thread([](std::stop_token) { platform::detect_os_label(); }).detach();
}

void register_overlay_setup(SetupSteps& steps, OverlayRuntime& overlay) {
    steps.add(SetupStage::overlay_window, "style overlay", style_overlay);
    // The launcher's rounded corners and border colour are drawn by its page on this platform:
    // there is no style to set on its window.
    steps.add(SetupStage::windows, "game watch", [&overlay](App&) { overlay.start_game_watch(); });
    steps.add(SetupStage::windows, "hotkeys", register_hotkeys);
    steps.add(SetupStage::windows, "hotkey poll", [&overlay](App&) { overlay.start_hotkey_poll(); });
    steps.add(SetupStage::report_probes, "os probe", [](App&) { start_os_probe(); });
    steps.add(SetupStage::ready, "tray", build_tray);
}

}  // namespace orvane
