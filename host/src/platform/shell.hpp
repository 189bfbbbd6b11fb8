#pragma once
// The webview shell: windows with one webview each, the page-facing bridge (commands in,
// events out), and the main-thread loop. GTK + WebKitGTK in gtk_shell.cpp; tests use a recorder.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {
class AssetTable;
}

namespace orvane::platform {

// A screen rectangle in physical pixels: left, top, right, bottom (right and bottom exclusive).
struct ScreenRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool operator==(const ScreenRect&) const = default;
};

// A monitor: its whole area in physical pixels and its scale factor.
struct MonitorInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1.0;
};

// The notification-area icon and its context menu.
struct TrayMenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
};

enum class TrayButton { left, right, middle };
enum class TrayButtonState { pressed, released };

// What happened to the icon itself. A host that reports less sends less.
struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave };
    Kind kind = Kind::click;
    TrayButton button = TrayButton::left;
    TrayButtonState state = TrayButtonState::released;
};

struct TrayOptions {
    std::string id;
    std::string tooltip;
    std::vector<TrayMenuItem> menu;
    // The icon is the default window icon when one was set.
    bool menu_on_left_click = false;
    std::function<void(std::string_view item_id)> on_menu;
    std::function<void(const TrayIconEvent&)> on_icon;
};

struct WindowOptions {
    std::string label;
    std::string title;
    std::string path = "/index.html";  // page path within the application's own scheme
    int width = 800;
    int height = 600;
    std::optional<int> min_width;
    std::optional<int> min_height;
    bool center = false;
    bool decorations = true;
    bool resizable = true;
    bool focus = true;
    // A transparent window shows what lies below where its page paints nothing. Only a compositor
    // can blend it; on a screen without one, the window is cut to the boxes its page reports and its
    // page is painted on black, without compositing, whatever `compositing` says (page_shape.hpp).
    bool transparent = false;
    // When the page's layers are composited. Always: every frame is composed again over the whole
    // window, however little changed, which on software rendering costs a few percent of a core
    // for a small pulse. On demand: the page paints only what changed, without compositing, and
    // asks for compositing while something on it needs layers (a blurred toast, a 3D view) with
    // the shell operations "composite_on" and "composite_off".
    enum class Compositing { always, on_demand };
    Compositing compositing = Compositing::on_demand;
    bool always_on_top = false;
    bool skip_taskbar = false;
    // An override-redirect window that the window manager neither frames nor focuses.
    bool popup = false;
    // The colour (0xRRGGBB) the window and its view show before the page paints and wherever it
    // has not painted yet, such as a band opened while maximising; none keeps the toolkit's own.
    std::optional<std::uint32_t> background;
    // On a window manager that tiles every window (i3, sway), the window asks to float as a dialog
    // does, keeping the size its page is laid out for instead of filling a tile.
    bool floats_when_tiled = false;
};

// A page's call of a host command. `args_json` is the JSON text of the argument object.
struct CommandRequest {
    std::string window_label;
    std::string command;
    std::string args_json;
};

// JSON text of the result, or the error text that the page's promise rejects with.
using CommandResult = std::expected<std::string, std::string>;
using CommandReply = std::function<void(CommandResult)>;
// True when the handler took the call (it then answers through the reply exactly once); false
// makes the shell answer "Command {name} not found".
using CommandHandler = std::function<bool(CommandRequest, CommandReply)>;

// The answer to a request for one of the application's own routes: the body's bytes, or a text
// that the page reads as the body of a 404 answer.
using RouteResult = std::expected<std::string, std::string>;
using RouteReply = std::function<void(RouteResult)>;
// Called on the main thread with the request's path; answers through the reply exactly once,
// from any thread.
using RouteHandler = std::function<void(std::string path, RouteReply)>;

struct ShellOptions {
    std::string app_name;
    std::string app_version;
    std::string scheme = "orvane";
    const AssetTable* assets = nullptr;
    std::filesystem::path data_dir;  // the webviews' persistent storage lives under it
    // Shell operations a page may call; every other shell call is refused.
    std::function<bool(std::string_view)> page_may_call;
    // Let WebKitWebDriver drive the windows (only when it started the program).
    bool automation = false;
    // Events that state a value the pages follow and that are sent only when it changes: the
    // latest of each is sent again to a page that loads or loads again, as every snapshot is.
    std::vector<std::string> value_events;
};

class Shell {
public:
    virtual ~Shell() = default;

    // Runs `setup` once on the main thread when the loop is ready, then the loop until quit().
    virtual int run(std::function<void()> setup) = 0;
    virtual void quit(int exit_code) = 0;
    // Runs `task` on the main thread, in submission order. Safe from any thread.
    virtual void dispatch(std::function<void()> task) = 0;
    // Runs `task` on the main thread once `delay` has passed. Safe from any thread.
    virtual void dispatch_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    // Whether the caller runs on the main thread.
    virtual bool is_main_thread() const = 0;
    // The native (X11) window of a window; 0 when there is none. Safe from any thread.
    virtual std::uint64_t native_window(std::string_view label) const = 0;

    // The monitor a window lies on (or the nearest one); none without the window or a monitor.
    // Any thread: the main loop answers, and a caller on another thread waits for it at most
    // `wait`, so a busy or stopped loop never blocks that caller for long.
    virtual std::optional<MonitorInfo> window_monitor(std::string_view label,
                                                      std::chrono::milliseconds wait = std::chrono::seconds(2)) {
        (void)label;
        (void)wait;
        return std::nullopt;
    }

    // Main thread only.
    // The icon of every window, from PNG bytes.
    virtual void set_default_icon(std::span<const std::uint8_t> png) = 0;
    virtual std::expected<void, std::string> create_window(const WindowOptions& options) = 0;
    virtual bool has_window(std::string_view label) const = 0;
    // Removes a window without a close request.
    virtual void destroy_window(std::string_view label) = 0;
    virtual void show(std::string_view label) = 0;
    virtual void hide(std::string_view label) = 0;
    virtual void unminimize(std::string_view label) = 0;
    virtual void minimize(std::string_view label) = 0;
    // Brings the window to the front with the keyboard focus. `startup_id` is the desktop's word on
    // the user's action that asked for it (a start's DESKTOP_STARTUP_ID or activation token),
    // empty for none: a desktop that refuses to bring a window forward without a user's action
    // (GNOME) takes it as that action's.
    virtual void focus(std::string_view label, std::string_view startup_id) = 0;
    virtual bool is_visible(std::string_view label) const = 0;
    // Moves and resizes a window; the rectangle is in physical pixels.
    virtual void set_geometry(std::string_view label, const ScreenRect& rect) = 0;
    // On: the window takes no mouse input at all (an empty input region), so clicks reach the
    // window below it. Kept across hiding and showing.
    virtual void set_click_through(std::string_view label, bool on) = 0;
    // Whether the window may take the keyboard focus.
    virtual void set_accept_focus(std::string_view label, bool accept) = 0;
    // Stacks the window above its siblings.
    virtual void raise(std::string_view label) = 0;
    // On: every key goes to the window, whichever window the desktop gives the keyboard focus (a
    // keyboard grab, as a toolkit's pop-up menu takes one); the shortcuts registered on the
    // keyboard still act. Off: given back. A shown window only; it ends by itself when the window
    // is hidden.
    virtual void set_keyboard_grab(std::string_view label, bool on) = 0;
    // The notification-area icon; an error text when it cannot be made.
    virtual std::expected<void, std::string> create_tray(TrayOptions options) = 0;
    // Whether a tray on the desktop shows that icon now (without one, a hidden window could not
    // be brought back from it).
    virtual bool tray_shown() const = 0;

    // Delivers an event to one window's page, in order per window. Safe from any thread.
    virtual void emit(std::string_view label, std::string_view event, std::string payload_json) = 0;
    // The same to every window.
    virtual void emit_all(std::string_view event, std::string payload_json) = 0;
    // The same, for an event that states the whole of something (a position, say): while it
    // waits for a page that falls behind, a later one with the same `key` replaces it.
    virtual void emit_snapshot_all(std::string_view event, std::string payload_json, std::string_view key) {
        (void)key;
        emit_all(event, std::move(payload_json));
    }
    // The same, for an event that only adds to a bounded list on the page (a kill, say): of a
    // flood, only the newest `cap` of one `list` go out per main-loop turn or wait for a page.
    virtual void emit_list_all(std::string_view event, std::string payload_json, std::string_view list,
                               std::size_t cap) {
        (void)list;
        (void)cap;
        emit_all(event, std::move(payload_json));
    }
    // The same, for the state of `key` that a page follows (the friends list, say): it reaches
    // a page that is up as any event does, and a page that loads later gets the latest of each key.
    virtual void emit_state_all(std::string_view event, std::string payload_json, std::string_view key) {
        (void)key;
        emit_all(event, std::move(payload_json));
    }
    // Drops the kept snapshots and states of `event`, so that a page loaded later gets none of
    // them (the positions and friends of a player who signed out). Ordered with the emits.
    virtual void forget_snapshots(std::string_view event) { (void)event; }

    virtual void set_command_handler(CommandHandler handler) = 0;
    // Answers the requests for `prefix` (for example "/dino-asset") and every path below it on
    // the application's own scheme with `handler` instead of the embedded pages. Set-up time only.
    virtual void set_route(std::string prefix, RouteHandler handler) = 0;

    // A close request (title bar, page or window manager) never destroys a window: the handler
    // decides what happens. Without one, the window hides.
    virtual void set_close_handler(std::function<void(std::string_view label)> handler) = 0;

    // Told, on the main thread, when a window's web process ended unexpectedly (`reason` in
    // words: "crashed", "exceeded its memory limit", "was ended"); the shell has already begun
    // loading the window's page again in a new process.
    virtual void set_page_lost_handler(std::function<void(std::string_view label, std::string_view reason)> handler) = 0;

    // Told, on the main thread, when a window's page starts loading: its first load, a reload, or
    // the load again after its web process was lost. Whatever the page before it had asked of the
    // host and never gave back (a microphone meter, say) is given up here: that page sends nothing
    // more.
    virtual void set_page_loading_handler(std::function<void(std::string_view label)> handler) = 0;

    // The web processes behind the windows, where the memory a process keeps is worth a reload of
    // its page.
    // Told, on the main thread, when a window goes out of sight (hidden, or minimised) or comes
    // back into sight.
    virtual void set_sight_handler(std::function<void(std::string_view label, bool in_sight)> handler) = 0;
    // Whether the window's page has been composited since its web process started. A web process
    // that has composited once keeps the GL it loaded for that (on software rendering a few
    // hundred MB) for as long as it lives.
    virtual bool page_composited(std::string_view label) const = 0;
    // Gives the window's page a new web process: the one it has ends, and the page loads again in
    // a new one, as after a lost process but told to no page-lost handler.
    virtual void renew_page(std::string_view label) = 0;
};

std::unique_ptr<Shell> make_gtk_shell(ShellOptions options);

}  // namespace orvane::platform
