/*
 * Watches the foreground window, recognises the game, and shows, places or hides the overlay to
 * match. Each pass probes a newly fronted window, handles changes in the game's elevation, ends
 * overlay modes the player has switched away from, then settles placement. GameWatchState belongs
 * to the loop and carries what the previous pass did; what others need goes through atomic flags
 * and the guarded GameWindowInfo. Work on the overlay window itself is queued on the main thread.
 */
#include "overlay/game_watch.hpp"

#include <unistd.h>

#include "kernel/flags.hpp"
#include "kernel/main_thread.hpp"
#include "overlay/hotkeys.hpp"
#include "overlay/overlay_modes.hpp"
#include "overlay/pass_wait.hpp"
#include "core/ascii.hpp"
#include "core/log.hpp"

namespace orvane {

namespace {

constexpr std::string_view kGameImages[] = {"TheIsleClient-Win64-Shipping", "TheIsle"};
constexpr std::string_view kGameWindowClass = "UnrealWindow";
constexpr std::string_view kGameTitle = "the isle";

// Stops at zero instead of wrapping: since(5, 9) is 0, so a clock set back does not look like an
// enormous wait.
std::uint64_t since(std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; }

std::string elevation_text(platform::Elevation e) {
    switch (e) {
        case platform::Elevation::yes: return "Some(true)";
        case platform::Elevation::no: return "Some(false)";
        case platform::Elevation::unknown: break;
    }
    return "None";
}

std::uint32_t own_pid() {
    static const auto pid = static_cast<std::uint32_t>(::getpid());
    return pid;
}

// Step 2: what the new foreground window is.
void probe(App& app, std::uint64_t window, std::uint32_t pid) {
    // Dereferenced unchecked: watch_pass has already returned if there is no window system.
    auto& ws = *app.window_system;
    auto path = ws.process_image_path(pid);
    std::optional<std::string> exe;
    if (!path) {
        // With no readable path, the window's class and title decide, and the class name stands in
        // for the executable name.
        if (is_game_window(ws.window_names(window))) exe = std::string(kGameWindowClass);
    } else if (is_game_exe(*path)) {
        exe = std::string(file_name_part(*path));
    }
    if (!exe) {
        // Only the other_ fields change here. The last detected game and GAME_ELEVATED stay as
        // they were, so switching to another program does not erase them.
        game_window_info().with_lock([&](GameWindowInfo& info) {
            info.other_executable = path ? std::optional(std::string(file_name_part(*path))) : std::nullopt;
            info.other_reason = path ? "not_game" : "cannot_open_process";
        });
        return;
    }
    // A game whose executable cannot be read was not opened: its elevation stays unknown.
    auto elevation = path ? ws.process_elevation(pid) : platform::Elevation::unknown;
    auto mode = window_mode(ws.window_layout(window));
    game_window_info().with_lock([&](GameWindowInfo& info) {
        // Compared before the fields are overwritten below, so returning to an unchanged game logs
        // nothing.
        if (info.game_executable != exe || info.game_elevated != elevation || info.window_mode != mode) {
            log::info(log::kOverlay, "game window detected: {} elevated={} mode={} launcherElevated={}", *exe,
                      elevation_text(elevation), mode, launcher_elevated());
        }
        // An unreadable executable path counts as elevated. If the path was read but the elevation
        // was not, the game counts as not elevated.
        GAME_ELEVATED.store(elevation == platform::Elevation::yes ||
                            (elevation == platform::Elevation::unknown && !path));
        info.last_seen = app.clock->unix_ms();
        info.game_executable = exe;
        info.game_elevated = elevation;
        info.window_mode = mode;
    });
}

// Step 2b: the game's elevation started or stopped mattering.
void elevation_edge(App& app, GameWatchState& state) {
    bool edge = false;
    // state.elevated_notice remembers which side was last reported, so each change emits the event
    // and registers the hotkeys once, not at every foreground change.
    if (GAME_ELEVATED.load() && !launcher_elevated() && !state.elevated_notice) {
        state.elevated_notice = true;
        log::warn(log::kOverlay, "game runs elevated but launcher does not; single-key hotkeys use RegisterHotKey");
        edge = true;
    } else if (!GAME_ELEVATED.load() && state.elevated_notice) {
        state.elevated_notice = false;
        edge = true;
    }
    if (!edge) return;
    app.emit_all("game://elevated", elevated_notice_due() ? "true" : "false");
    // Modes are ended here only while the overlay is hidden; a visible overlay keeps the mode the
    // player is using.
    if (!state.shown) {
        if (OVERLAY_BIGMAP.load()) set_overlay_mode(app, OverlayMode::bigmap, false, false);
        set_overlay_mode(app, OverlayMode::menu, false, false);
    }
    register_hotkeys(app);
}

void hide_overlay(App& app, GameWatchState& state) {
    if (!state.shown) return;
    queue_on_main_thread(app, [](App& a) {
        a.shell.hide(kOverlayLabel);
        // Hidden, it has lost the focus: shown again while a mode is on, it takes it again.
        MODE_FOCUSED.store(false);
    });
    // These flags change at once, without waiting for the queued hide. Clearing state.shown also
    // makes the next place_overlay do its full work, even for the same rectangle.
    OVERLAY_VISIBLE.store(false);
    app.emit_all("overlay://visible", "false");
    if (OVERLAY_BIGMAP.load()) set_overlay_mode(app, OverlayMode::bigmap, false, false);
    set_overlay_mode(app, OverlayMode::menu, false, false);
    register_hotkeys(app);
    state.shown = false;
}

void place_overlay(App& app, GameWatchState& state, const platform::ScreenRect& target) {
    // An unchanged rectangle queues nothing, so steady passes do not keep raising the window.
    if (state.shown && target == state.last_rect) return;
    // Shown without taking the focus (the overlay is never activated by showing it) and stacked
    // on top again at every change.
    queue_on_main_thread(app, [target](App& a) {
        a.shell.set_geometry(kOverlayLabel, target);
        a.shell.show(kOverlayLabel);
        a.shell.raise(kOverlayLabel);
        // A mode begun while the overlay was hidden takes the focus now.
        focus_overlay_for_mode(a);
    });
    // Moving an overlay that is already shown skips this: the event and hotkey registration belong
    // to the change from hidden to shown.
    if (!state.shown) {
        OVERLAY_VISIBLE.store(true);
        app.emit_all("overlay://visible", "true");
        register_hotkeys(app);
    }
    state.last_rect = target;
    state.shown = true;
}

std::optional<platform::ScreenRect> game_client_rect(App& app, std::uint64_t window) {
    if (!window_is_game(app, window)) return std::nullopt;
    auto rect = app.window_system->client_rect(window);
    // A rectangle without area is treated as no game window, so callers never receive an empty
    // one.
    if (!rect || rect->width() <= 0 || rect->height() <= 0) return std::nullopt;
    return rect;
}

}  // namespace

// The static local is built on first use, so it is ready for callers in any file whatever the
// order of static initialisation.
Guarded<GameWindowInfo>& game_window_info() {
    static Guarded<GameWindowInfo> info{GameWindowInfo{}};
    return info;
}

std::string_view file_name_part(std::string_view path) {
    // Accepts both separators, so "Z:\games\TheIsle.exe" and "/games/TheIsle.exe" both give
    // "TheIsle.exe"; a path without one is returned whole.
    auto sep = path.find_last_of("\\/");
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

bool is_game_exe(std::string_view path) {
    auto name = file_name_part(path);
    // The rest must equal a listed name in full, ignoring case: "theisle.exe" matches,
    // "TheIsleTool.exe" does not.
    if (name.size() > 3 && (name.ends_with(".exe") || name.ends_with(".EXE"))) name.remove_suffix(4);
    for (auto image : kGameImages) {
        if (ascii_iequals(name, image)) return true;
    }
    return false;
}

bool is_game_window(const platform::WindowNames& names) {
    // The class must match exactly, but other Unreal Engine games use it too, so the title must
    // also contain the game's name in any case.
    if (names.class_name != kGameWindowClass) return false;
    std::string title = names.title;
    for (char& c : title) c = ascii_lower(c);
    return title.find(kGameTitle) != std::string::npos;
}

std::string window_mode(const std::optional<platform::WindowLayout>& layout) {
    if (!layout) return "unknown";
    // A caption decides first, even for a window that fills its monitor. Without one, all four
    // edges must reach the monitor's: on a 1920 by 1080 monitor, a window ending at 1040 is
    // "borderless-window".
    if (layout->caption) return "windowed";
    const auto& w = layout->window;
    const auto& m = layout->monitor;
    bool covers = w.left <= m.left && w.top <= m.top && w.right >= m.right && w.bottom >= m.bottom;
    return covers ? "fullscreen" : "borderless-window";
}

bool window_is_game(App& app, std::uint64_t window) {
    auto* ws = app.window_system;
    if (!ws || window == 0) return false;
    std::uint32_t pid = ws->window_process_id(window);
    // Windows of this process, the overlay included, never count as the game.
    if (pid == 0 || pid == own_pid()) return false;
    if (auto path = ws->process_image_path(pid)) return is_game_exe(*path);
    return is_game_window(ws->window_names(window));
}

std::optional<platform::ScreenRect> foreground_game_window(App& app) {
    if (!app.window_system) return std::nullopt;
    return game_client_rect(app, app.window_system->foreground_window());
}

void watch_pass(App& app, GameWatchState& state) {
    auto* ws = app.window_system;
    if (!ws) return;

    // A new window in front (the first pass counts as one).
    std::uint64_t fg = ws->foreground_window();
    // Probing happens only when the foreground window changes, so last_seen is the time the game
    // was last found newly in front, not the time of the latest pass.
    if (state.previous_foreground != fg) {
        state.previous_foreground = fg;
        if (fg != 0) {
            std::uint32_t pid = ws->window_process_id(fg);
            if (pid != 0 && pid != own_pid()) probe(app, fg, pid);
        }
        elevation_edge(app, state);
    }

    // The overlay.
    std::uint64_t overlay = app.shell.native_window(kOverlayLabel);
    if (overlay == 0) return;
    bool signed_in = LOGGED_IN.load();
    std::uint64_t now = app.clock->unix_ms();
    std::uint64_t left_at = MODE_LEFT_MS.load();
    // No grace after an automatic exit: it would show the overlay over the whole monitor for a
    // moment after the player had switched away.
    bool grace = since(now, left_at) < static_cast<std::uint64_t>(kModeGrace.count()) &&
                 state.auto_exit_left_ms != left_at;

    // Asked at most once per pass and only if needed; the automatic exit and the placement then
    // share one answer.
    std::optional<bool> fg_is_game;
    auto is_game = [&] {
        if (!fg_is_game) fg_is_game = window_is_game(app, fg);
        return *fg_is_game;
    };
    // A mode ends by itself only if it had the focus, has lasted longer than kAutoExitAfter, and
    // neither the overlay nor the game is in front.
    if (any_mode() && MODE_FOCUSED.load() &&
        since(now, MODE_ENTERED_MS.load()) > static_cast<std::uint64_t>(kAutoExitAfter.count()) && fg != overlay &&
        !is_game()) {
        set_overlay_mode(app, OverlayMode::edit, false, false);
        set_overlay_mode(app, OverlayMode::bigmap, false, false);
        sync_escape_shortcut(app);
        set_overlay_mode(app, OverlayMode::menu, false, false);
        sync_escape_shortcut(app);
        // Read after the modes have ended. While MODE_LEFT_MS still equals this stamp, later
        // passes grant no grace.
        state.auto_exit_left_ms = MODE_LEFT_MS.load();
    }
    // Must come after the automatic exit, or it would still see the modes just ended and keep the
    // overlay up.
    bool keep = OVERLAY_EDIT.load() || OVERLAY_BIGMAP.load() || grace || OVERLAY_MENU.load() || SHOW_WITHOUT_GAME.load();

    // Placement.
    if (!signed_in) {
        hide_overlay(app, state);
        return;
    }
    std::optional<platform::ScreenRect> target;
    // A game in front without a usable rectangle sets no target and is then handled as if no game
    // were there.
    if (is_game()) {
        auto rect = ws->client_rect(fg);
        if (rect && rect->width() > 0 && rect->height() > 0) target = rect;
    }
    if (!target) {
        if (!keep) {
            hide_overlay(app, state);
            return;
        }
        // Kept without a game, a shown overlay stays where it was; a hidden one has no current
        // place and takes the whole monitor it is on.
        if (state.shown) {
            target = state.last_rect;
        } else {
            target = ws->monitor_rect(overlay);
            if (!target) return;  // no monitor known: stays hidden, the next pass tries again
        }
    }
    place_overlay(app, state, *target);
}

// The limit is inclusive here but exclusive in watch_pass: at exactly kModeGrace the grace is
// over, yet the clock is still followed.
bool watch_follows_clock(App& app) {
    // A mode's automatic exit and the grace after the last mode come due with time alone.
    return any_mode() || since(app.clock->unix_ms(), MODE_LEFT_MS.load()) <= static_cast<std::uint64_t>(kModeGrace.count());
}

void watch_game_window(App& app, std::stop_token stop) {
    GameWatchState state;
    PassWait wait(app, stop, false);
    // kRecheckPeriod is used only after the first pass, when the wait reports being told and
    // nothing depends on the clock; otherwise kWatchPeriod applies. The loop ends when next
    // returns false.
    for (bool first = true; wait.next(first || !wait.told() || watch_follows_clock(app) ? kWatchPeriod : kRecheckPeriod);
         first = false) {
        watch_pass(app, state);
    }
}

}  // namespace orvane
