#pragma once
// The monitors of the X11 desktop, in physical pixels, kept up to date from GDK's notices (main
// thread) and read from any thread.
#include <gdk/gdk.h>

#include <mutex>
#include <optional>
#include <vector>

#include "platform/shell.hpp"

namespace orvane::platform::x11 {

class Monitors {
public:
    // Main thread: reads the monitors now and follows their changes until destroyed.
    explicit Monitors(GdkDisplay* gdk);
    ~Monitors();
    Monitors(const Monitors&) = delete;
    Monitors& operator=(const Monitors&) = delete;

    // Any thread: the monitor that overlaps `rect` most, else the one whose centre is nearest
    // to its centre; none without a monitor.
    std::optional<ScreenRect> nearest(const ScreenRect& rect) const;

private:
    static void on_monitor_signal(GdkDisplay*, GdkMonitor*, gpointer self);
    static void on_screen_signal(GdkScreen*, gpointer self);
    void refresh();

    GdkDisplay* gdk_;
    mutable std::mutex mutex_;
    std::vector<ScreenRect> monitors_;
};

}  // namespace orvane::platform::x11
