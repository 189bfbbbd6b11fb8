// X11 implementation of the window system and the keyboard: the windows, the keys, the monitors
// and the events connection that keeps the first two up to date, each in its own part.
#include "platform/x11_desktop.hpp"

#include <gdk/gdkx.h>

#include <atomic>

#include "platform/x11_api.hpp"
#include "platform/x11_events.hpp"
#include "platform/x11_keys.hpp"
#include "platform/x11_monitors.hpp"
#include "platform/x11_queries.hpp"
#include "platform/x11_windows.hpp"

namespace orvane::platform {

namespace {

// Errors on the private connections (a window that vanished between two queries) are expected
// and answered by the failing call's status; errors on GDK's connection go to GDK.
std::atomic<Display*> g_private_display{nullptr};
std::atomic<Display*> g_events_display{nullptr};
XErrorHandler g_previous_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
    if (display == g_private_display.load() || display == g_events_display.load()) return 0;
    return g_previous_handler ? g_previous_handler(display, error) : 0;
}

class X11Desktop final : public Desktop {
public:
    X11Desktop(const x11::Api& x, GdkDisplay* gdk, x11::DisplayPtr own, x11::DisplayPtr events)
        : queries_(x, std::move(own), DefaultRootWindow(gdk_x11_display_get_xdisplay(gdk))),
          events_(x, std::move(events)),
          quiet_(x, queries_.display(), events_.display()),
          monitors_(gdk),
          windows_(x, gdk, queries_, events_, monitors_),
          keys_(x, gdk, queries_, select_events()) {
        events_.start([this](const std::vector<x11::SeenEvent>& seen) {
            windows_.apply(seen);
            keys_.apply(seen);
        });
    }

    ~X11Desktop() override { events_.stop(); }

    std::uint64_t foreground_window() override { return windows_.foreground_window(); }
    std::uint32_t window_process_id(std::uint64_t window) override { return windows_.window_process_id(window); }
    std::optional<std::string> process_image_path(std::uint32_t pid) override {
        return windows_.process_image_path(pid);
    }
    Elevation process_elevation(std::uint32_t pid) override { return windows_.process_elevation(pid); }
    WindowNames window_names(std::uint64_t window) override { return windows_.window_names(window); }
    std::optional<ScreenRect> client_rect(std::uint64_t window) override { return windows_.client_rect(window); }
    std::optional<WindowLayout> window_layout(std::uint64_t window) override { return windows_.window_layout(window); }
    std::optional<ScreenRect> monitor_rect(std::uint64_t window) override { return windows_.monitor_rect(window); }
    bool watch_windows(WakeSignal& wake) override {
        windows_.watch(wake);
        return true;
    }
    void unwatch_windows(WakeSignal& wake) override { windows_.unwatch(wake); }
    void focus_window(std::uint64_t window) override { windows_.focus_window(window); }
    void activate_window(std::uint64_t window) override { windows_.activate_window(window); }
    void confirm_focus(std::uint64_t window) override { windows_.confirm_focus(window); }

    KeysDown keys_down() override { return keys_.keys_down(); }
    std::optional<KeyPresses> key_presses() override { return keys_.key_presses(); }
    bool watch_keys(WakeSignal& wake) override { return keys_.watch(wake); }
    void unwatch_keys(WakeSignal& wake) override { keys_.unwatch(wake); }
    bool is_registered(const Shortcut& shortcut) override { return keys_.is_registered(shortcut); }
    std::expected<void, std::string> register_shortcut(const Shortcut& shortcut) override {
        return keys_.register_shortcut(shortcut);
    }
    std::expected<void, std::string> unregister_shortcut(const Shortcut& shortcut) override {
        return keys_.unregister_shortcut(shortcut);
    }
    std::expected<void, std::string> unregister_all() override { return keys_.unregister_all(); }
    void set_shortcut_handler(std::function<void(const Shortcut&, ShortcutState)> handler) override {
        keys_.set_shortcut_handler(std::move(handler));
    }

private:
    // Errors on the desktop's own connections are answered by status for as long as they are open.
    class QuietErrors {
    public:
        QuietErrors(const x11::Api& x, Display* queries, Display* events) {
            g_private_display.store(queries);
            g_events_display.store(events);
            g_previous_handler = x.XSetErrorHandler(&on_x_error);
        }
        ~QuietErrors() {
            g_private_display.store(nullptr);
            g_events_display.store(nullptr);
        }
        QuietErrors(const QuietErrors&) = delete;
        QuietErrors& operator=(const QuietErrors&) = delete;
    };

    // What the events connection listens for: a change of the active window arrives as an
    // event, so that asking for the window in front between changes costs no round trip to the
    // server, and whoever watches the windows hears of it at once. Whether raw key events come.
    bool select_events() {
        events_.select_root_properties();
        bool raw_keys = events_.select_raw_keys(queries_.display());
        events_.flush();
        return raw_keys;
    }

    // Destroyed in reverse: the events thread is stopped before the parts it feeds go, and the
    // connections close last.
    x11::Queries queries_;
    x11::Events events_;
    QuietErrors quiet_;
    x11::Monitors monitors_;
    x11::Windows windows_;
    x11::Keys keys_;
};

}  // namespace

std::expected<std::unique_ptr<Desktop>, std::string> open_x11_desktop() {
    GdkDisplay* gdk = gdk_display_get_default();
    if (!gdk || !GDK_IS_X11_DISPLAY(gdk)) return std::unexpected(std::string("the display is not an X11 display"));
    const x11::Api* x = x11::api();
    if (!x) return std::unexpected(std::string("libX11 is not available"));
    x11::DisplayPtr own(x->XOpenDisplay(gdk_display_get_name(gdk)), {x});
    if (!own) return std::unexpected(std::string("cannot open a second connection to the display"));
    x11::DisplayPtr events(x->XOpenDisplay(gdk_display_get_name(gdk)), {x});
    if (!events) return std::unexpected(std::string("cannot open a connection to the display for its events"));
    return std::make_unique<X11Desktop>(*x, gdk, std::move(own), std::move(events));
}

}  // namespace orvane::platform
