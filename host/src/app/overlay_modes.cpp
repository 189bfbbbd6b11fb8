/*
 * Switches the overlay between click-through display and interactive use. Each mode has its own
 * atomic flag, and what the window does depends on whether any flag is set, so set_overlay_mode
 * compares that state before and after its change. Focus and activation move only when the first
 * mode starts or the last one ends, while the mode's event goes out on every change.
 */
#include "app/overlay_modes.hpp"

#include <unistd.h>

#include <thread>

#include "app/flags.hpp"
#include "core/time.hpp"

namespace orvane {

std::atomic<bool>& mode_flag(OverlayMode mode) {
    switch (mode) {
        case OverlayMode::edit: return OVERLAY_EDIT;
        case OverlayMode::bigmap: return OVERLAY_BIGMAP;
        case OverlayMode::menu: return OVERLAY_MENU;
    }
    return OVERLAY_EDIT;
}

std::string_view mode_event(OverlayMode mode) {
    switch (mode) {
        case OverlayMode::edit: return "overlay://edit";
        case OverlayMode::bigmap: return "overlay://bigmap";
        case OverlayMode::menu: return "overlay://menu";
    }
    return "overlay://edit";
}

// Three separate loads, not one snapshot: another thread may change a flag between them.
bool any_mode() { return OVERLAY_EDIT.load() || OVERLAY_BIGMAP.load() || OVERLAY_MENU.load(); }

namespace {

void apply_click_through(platform::WindowSystem* ws) {
    if (ws) ws->set_overlay_click_through(!any_mode());
}

}  // namespace

bool set_overlay_mode(App& app, OverlayMode mode, bool on, bool restore_focus,
                      std::chrono::milliseconds click_through_delay) {
    bool was_any = any_mode();
    // The exchange picks one winner when several threads ask for the same change; the others
    // return here with no event sent.
    if (mode_flag(mode).exchange(on) == on) return false;
    bool now_any = any_mode();
    // With edit on, turning menu on leaves both values true: no edge, so the saved window, the
    // times and the focus stay as they are.
    bool edge = was_any != now_any;
    auto* ws = app.window_system;

    if (edge) {
        if (ws) ws->set_overlay_activatable(now_any);
        // Must come before focus_overlay below, or the overlay itself could be remembered as the
        // window to return to. Zero stands for none.
        if (now_any) SAVED_FOREGROUND.store(ws ? ws->focused_window() : 0);
    }
    if (now_any) {
        apply_click_through(ws);
    } else {
        // Click-through returns a moment later, so the click that ended the mode does not fall
        // through to the game; a mode entered meanwhile keeps it off.
        std::thread([ws, click_through_delay] {
            std::this_thread::sleep_for(click_through_delay);
            if (!any_mode()) apply_click_through(ws);
        }).detach();
    }
    app.emit_all(mode_event(mode), on ? "true" : "false");
    if (!edge) return true;

    std::uint64_t now = now_unix_ms();
    if (now_any) {
        MODE_ENTERED_MS.store(now);
        if (ws) ws->focus_overlay();
    } else {
        MODE_LEFT_MS.store(now);
        // Taking the value and clearing it in one step keeps an old window from being focused
        // again after a later session.
        std::uint64_t saved = SAVED_FOREGROUND.exchange(0);
        if (restore_focus && saved != 0 && ws) ws->focus_window(saved);
    }
    return true;
}

void set_edit_mode(App& app, bool on) {
    if (!LOGGED_IN.load()) return;
    set_overlay_mode(app, OverlayMode::edit, on, true);
    sync_escape_shortcut(app);
}

void sync_escape_shortcut(App&) {}

bool launcher_elevated() {
    if (const bool* known = LAUNCHER_ELEVATED.get()) return *known;
    LAUNCHER_ELEVATED.set(::geteuid() == 0);
    return *LAUNCHER_ELEVATED.get();
}

bool elevated_notice_due() {
    return GAME_ELEVATED.load() && !launcher_elevated() && !ELEVATED_NOTICE_DISMISSED.load();
}

}  // namespace orvane
