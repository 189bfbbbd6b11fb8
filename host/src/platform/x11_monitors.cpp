/*
 * Turns GDK's monitor list into rectangles in physical pixels and picks the one that fits a given
 * rectangle best. The constructor fills the list once, then GDK's signals refill it on the main
 * thread. Lookups from other threads share only that list, under the mutex.
 */
#include "platform/x11_monitors.hpp"

#include <algorithm>
#include <cstdint>

#include "core/panic.hpp"

namespace orvane::platform::x11 {

namespace {

std::int64_t overlap(const ScreenRect& a, const ScreenRect& b) {
    // Either extent is zero or negative when the rectangles don't meet, so both are tested: two
    // negative ones would multiply to a positive area.
    std::int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    std::int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

std::int64_t centre_distance(const ScreenRect& a, const ScreenRect& b) {
    // Left plus right is twice the centre, which avoids halves; the result is four times the
    // squared distance, good only for comparing. Spans 0 to 100 and 100 to 300 give -300 for
    // centres 150 apart.
    std::int64_t dx = (std::int64_t{a.left} + a.right) - (std::int64_t{b.left} + b.right);
    std::int64_t dy = (std::int64_t{a.top} + a.bottom) - (std::int64_t{b.top} + b.bottom);
    return dx * dx + dy * dy;
}

}  // namespace

Monitors::Monitors(GdkDisplay* gdk) : gdk_(gdk) {
    refresh();
    g_signal_connect(gdk_, "monitor-added", G_CALLBACK(&Monitors::on_monitor_signal), this);
    g_signal_connect(gdk_, "monitor-removed", G_CALLBACK(&Monitors::on_monitor_signal), this);
    if (GdkScreen* screen = gdk_display_get_default_screen(gdk_)) {
        g_signal_connect(screen, "size-changed", G_CALLBACK(&Monitors::on_screen_signal), this);
        g_signal_connect(screen, "monitors-changed", G_CALLBACK(&Monitors::on_screen_signal), this);
    }
}

Monitors::~Monitors() {
    // The handlers hold a bare pointer to this object, so they must go before it does.
    g_signal_handlers_disconnect_by_data(gdk_, this);
    if (GdkScreen* screen = gdk_display_get_default_screen(gdk_)) g_signal_handlers_disconnect_by_data(screen, this);
}

void Monitors::on_monitor_signal(GdkDisplay*, GdkMonitor*, gpointer self) {
    guard_c_callback([self] { static_cast<Monitors*>(self)->refresh(); });
}

void Monitors::on_screen_signal(GdkScreen*, gpointer self) {
    guard_c_callback([self] { static_cast<Monitors*>(self)->refresh(); });
}

void Monitors::refresh() {
    std::vector<ScreenRect> monitors;
    int n = gdk_display_get_n_monitors(gdk_);
    for (int i = 0; i < n; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(gdk_, i);
        if (!monitor) continue;
        GdkRectangle g{};
        gdk_monitor_get_geometry(monitor, &g);
        int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        // GDK's geometry is in scaled units: x 960 and width 960 at scale 2 become 1920 to 3840.
        monitors.push_back({g.x * scale, g.y * scale, (g.x + g.width) * scale, (g.y + g.height) * scale});
    }
    // Locked only for the swap, so readers don't wait on the GDK calls.
    std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
}

std::optional<ScreenRect> Monitors::nearest(const ScreenRect& rect) const {
    std::lock_guard lock(mutex_);
    const ScreenRect* best = nullptr;
    std::int64_t best_overlap = 0;
    for (const auto& m : monitors_) {
        // Strictly greater than a start of zero: touching edges don't count, and a tie keeps the
        // earlier monitor.
        if (auto o = overlap(rect, m); o > best_overlap) {
            best_overlap = o;
            best = &m;
        }
    }
    if (!best) {
        std::int64_t best_distance = 0;
        for (const auto& m : monitors_) {
            if (auto d = centre_distance(rect, m); !best || d < best_distance) {
                best_distance = d;
                best = &m;
            }
        }
    }
    // Copied while the lock is held, as a refresh would leave the pointer dangling.
    return best ? std::optional(*best) : std::nullopt;
}

}  // namespace orvane::platform::x11
