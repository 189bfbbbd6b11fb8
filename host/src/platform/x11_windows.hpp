#pragma once
// The X11 desktop's windows: which one is in front, whose process owns it and what that runs,
// where a window is, and handing the keyboard focus over. Queries go over the shared query
// connection from any thread; focus hand-over goes over GDK's connection on the main thread.
#include <gdk/gdk.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/time.hpp"
#include "platform/window_system.hpp"
#include "platform/x11_events.hpp"
#include "platform/x11_monitors.hpp"
#include "platform/x11_queries.hpp"

namespace orvane::platform::x11 {

class Windows {
public:
    Windows(const Api& x, GdkDisplay* gdk, Queries& queries, Events& events, const Monitors& monitors);
    ~Windows();
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // Any thread.
    std::uint64_t foreground_window();
    std::uint32_t window_process_id(std::uint64_t window);
    std::optional<std::string> process_image_path(std::uint32_t pid);
    Elevation process_elevation(std::uint32_t pid);
    WindowNames window_names(std::uint64_t window);
    std::optional<ScreenRect> client_rect(std::uint64_t window);
    std::optional<WindowLayout> window_layout(std::uint64_t window);
    std::optional<ScreenRect> monitor_rect(std::uint64_t window);
    void watch(WakeSignal& wake) { watchers_.add(wake); }
    void unwatch(WakeSignal& wake) { watchers_.remove(wake); }

    // Main thread.
    void focus_window(std::uint64_t window);
    // Asks the window manager to activate the window; where the manager names it active already
    // (it never saw our own window take the keyboard), gives it the focus directly as well.
    void activate_window(std::uint64_t window);
    void confirm_focus(std::uint64_t window);

    // The events thread: what the events connection saw. Watchers hear of a change.
    void apply(const std::vector<SeenEvent>& seen);

private:
    // Main thread: every X event GDK reads, for the time of the player's last key or button.
    static GdkFilterReturn on_event(GdkXEvent* native, GdkEvent* event, gpointer self);
    // The time of the player's last key or button since this program last took the focus, or
    // CurrentTime when none came since (an older time would lose to that focus change).
    Time input_time() const { return input_since_focus_ ? input_time_ : CurrentTime; }

    // Whether the window manager names the window active.
    bool named_active(Window window);
    // Gives the keyboard focus to a window at `time` and waits until the server has done it.
    void set_focus(Window window, Time time);

    // Query lock held.
    std::uint64_t read_foreground(Window focus);
    std::uint32_t query_process_id(Window window);

    const Api& x_;
    GdkDisplay* gdk_;
    Display* main_;  // GDK's connection, main thread only
    Queries& queries_;
    Events& events_;
    const Monitors& monitors_;
    WakeSignals watchers_;
    Atom net_active_window_ = 0, net_wm_name_ = 0, utf8_string_ = 0, net_frame_extents_ = 0, wm_state_ = 0;
    bool has_xres_ = false;
    int xi_opcode_ = 0;
    // Main thread.
    Time input_time_ = CurrentTime;
    bool input_since_focus_ = false;

    // Kept under the query lock.
    // The window in front as last read, read again when the window manager names another one,
    // when this program hands the focus over, and when the keyboard focus is found elsewhere at a
    // look at least a second after the last (a focus change that no window manager announced).
    static constexpr std::chrono::milliseconds kForegroundRecheck{1000};
    std::atomic<bool> foreground_stale_{true};
    std::chrono::steady_clock::time_point foreground_read_at_{};
    Window foreground_ = 0;
    Window focus_at_read_ = 0;
    std::map<Window, std::uint32_t> process_ids_;
    std::map<std::uint32_t, std::optional<std::string>> images_;
    std::map<Window, ScreenRect> rects_;
    std::set<Window> watched_;
};

}  // namespace orvane::platform::x11
