#include "overlay/overlay_modes.hpp"

#include <unistd.h>

#include <mutex>

#include "kernel/flags.hpp"
#include "kernel/main_thread.hpp"
#include "core/log.hpp"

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

bool any_mode() { return OVERLAY_EDIT.load() || OVERLAY_BIGMAP.load() || OVERLAY_MENU.load(); }

namespace {

// Held from the any-mode test before a swap to the hand-off of the window steps, so that two
// concurrent calls cannot both see an edge and their steps reach the main thread in swap order.
std::mutex g_mode_changes;

}  // namespace

void apply_click_through(App& app) {
    if (!app.shell.has_window(kOverlayLabel)) return;
    app.shell.set_click_through(kOverlayLabel, !any_mode());
}

bool set_overlay_mode(App& app, OverlayMode mode, bool on, bool restore_focus) {
    std::lock_guard changes(g_mode_changes);
    bool was_any = any_mode();
    if (mode_flag(mode).exchange(on) == on) return false;
    bool now_any = any_mode();
    bool edge = was_any != now_any;

    if (edge) {
        // The overlay may take the focus only while a mode is on. The window in front is saved
        // before the overlay takes the focus, also when there is no overlay.
        queue_on_main_thread(app, [entering = now_any](App& a) {
            if (a.shell.has_window(kOverlayLabel)) a.shell.set_accept_focus(kOverlayLabel, entering);
            if (entering) SAVED_FOREGROUND.store(a.window_system ? a.window_system->foreground_window() : 0);
        });
    }
    if (now_any) {
        queue_on_main_thread(app, apply_click_through);
    } else {
        // Click-through returns a moment later, so the click that ended the mode does not fall
        // through to the game; a mode begun meanwhile keeps it off.
        queue_on_main_thread(app, kClickThroughDelay, [](App& a) {
            if (!any_mode()) apply_click_through(a);
        });
    }
    app.emit_all(mode_event(mode), on ? "true" : "false");
    if (!edge) {
        flags_changed();
        return true;
    }

    std::uint64_t now = app.clock->unix_ms();
    MODE_FOCUSED.store(false);
    if (now_any) {
        MODE_ENTERED_MS.store(now);
        queue_on_main_thread(app, focus_overlay_for_mode);
    } else {
        MODE_LEFT_MS.store(now);
        // With no mode on, Escape is not grabbed; a claim left from a reloaded page must not eat the next one.
        OVERLAY_ESCAPE_CLAIMED.store(false);
        queue_on_main_thread(app, [restore_focus](App& a) {
            if (a.shell.has_window(kOverlayLabel)) a.shell.set_keyboard_grab(kOverlayLabel, false);
            std::uint64_t saved = SAVED_FOREGROUND.exchange(0);
            if (!restore_focus || saved == 0 || !a.window_system) return;
            a.window_system->activate_window(saved);
            // Some managers move the keyboard again once the pointer falls through the overlay to
            // the game: once click-through is back, the focus is looked at again.
            queue_on_main_thread(a, kClickThroughDelay, [saved](App& b) {
                if (!any_mode() && b.window_system) b.window_system->confirm_focus(saved);
            });
        });
    }
    flags_changed();
    return true;
}

void focus_overlay_for_mode(App& app) {
    if (!any_mode() || MODE_FOCUSED.load()) return;
    std::uint64_t overlay = app.shell.native_window(kOverlayLabel);
    // The X server refuses the focus to a window that is not mapped.
    if (overlay == 0 || !app.shell.has_window(kOverlayLabel) || !app.shell.is_visible(kOverlayLabel)) return;
    // The overlay is not managed by the window manager: it is raised and takes the keyboard
    // focus itself. Some window managers hand the focus back to the window they chose (sway's
    // XWayland) or never let it move: the keyboard is grabbed as well, as a pop-up menu does, so
    // that no key typed in a mode reaches the game.
    app.shell.raise(kOverlayLabel);
    if (app.window_system) app.window_system->focus_window(overlay);
    app.shell.set_keyboard_grab(kOverlayLabel, true);
    MODE_FOCUSED.store(true);
}

void set_edit_mode(App& app, bool on) {
    if (!LOGGED_IN.load()) return;
    set_overlay_mode(app, OverlayMode::edit, on, true);
    sync_escape_shortcut(app);
}

namespace {

void sync_escape_grab(App& app) {
    if (!app.keyboard) return;
    static const platform::Shortcut escape = *platform::parse_shortcut("Escape");
    bool wanted = OVERLAY_VISIBLE.load() && any_mode();
    bool registered = app.keyboard->is_registered(escape);
    if (wanted == registered) return;
    auto done = wanted ? app.keyboard->register_shortcut(escape) : app.keyboard->unregister_shortcut(escape);
    if (!done) log::warn(log::kLib, "escape hotkey: {}", done.error());
}

}  // namespace

void sync_escape_shortcut(App& app) { run_on_main_thread(app, sync_escape_grab); }

namespace {
std::atomic<int> g_launcher_elevated_override{-1};
}

void override_launcher_elevated(std::optional<bool> elevated) {
    g_launcher_elevated_override.store(elevated ? int(*elevated) : -1);
}

bool launcher_elevated() {
    if (int forced = g_launcher_elevated_override.load(); forced >= 0) return forced == 1;
    if (const bool* known = LAUNCHER_ELEVATED.get()) return *known;
    LAUNCHER_ELEVATED.set(::geteuid() == 0);
    return *LAUNCHER_ELEVATED.get();
}

bool elevated_notice_due() {
    return GAME_ELEVATED.load() && !launcher_elevated() && !ELEVATED_NOTICE_DISMISSED.load();
}

void overlay_follow_session(App& app) {
    app.session.observe([&app](const SessionValue& session) {
        if (session) return;
        // Leaving the menu this way gives the focus back to nobody.
        set_overlay_mode(app, OverlayMode::edit, false, true);
        sync_escape_shortcut(app);
        set_overlay_mode(app, OverlayMode::bigmap, false, true);
        sync_escape_shortcut(app);
        set_overlay_mode(app, OverlayMode::menu, false, false);
        sync_escape_shortcut(app);
    });
}

}  // namespace orvane
