/*
 * Reads window properties and geometry over the query connection and clears the events that pile
 * up on it. Each read is a round trip to the server, and a failure comes back as an empty result.
 * Keys drains under the query lock before a look, then reloads its key codes if the mapping
 * changed.
 */
#include "platform/x11_queries.hpp"

namespace orvane::platform::x11 {

Queries::Queries(const Api& x, DisplayPtr display, Window root) : x_(x), display_(std::move(display)), root_(root) {}

void Queries::drain() {
    auto now = std::chrono::steady_clock::now();
    if (now - drained_at_ < kDrainInterval) return;
    drained_at_ = now;
    // Counts what has already arrived without blocking, so XNextEvent below always has an event to
    // return.
    while (x_.XEventsQueued(display(), QueuedAfterReading) > 0) {
        XEvent event;
        x_.XNextEvent(display(), &event);
        if (event.type == MappingNotify) {
            // Xlib caches the keyboard map; without this, later keysym lookups would give the old
            // key codes.
            x_.XRefreshKeyboardMapping(&event.xmapping);
            mapping_changed_ = true;
        }
    }
}

std::vector<unsigned long> Queries::cardinals(Window window, Atom property, Atom type, long count) {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* raw = nullptr;
    std::vector<unsigned long> out;
    int status = x_.XGetWindowProperty(display(), window, property, 0, count, False, type, &actual, &format, &items,
                                       &after, &raw);
    Ptr<unsigned char> data(raw, {&x_});
    // Xlib hands format 32 items over as longs, even where a long has 64 bits, hence the element
    // type.
    if (status == Success && data && actual == type && format == 32) {
        auto* values = reinterpret_cast<unsigned long*>(data.get());
        out.assign(values, values + items);
    }
    return out;
}

std::optional<std::string> Queries::text_property(Window window, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* raw = nullptr;
    std::optional<std::string> out;
    // The length is in 32-bit units, so text is cut after 4096 bytes.
    int status = x_.XGetWindowProperty(display(), window, property, 0, 1024, False, type, &actual, &format, &items,
                                       &after, &raw);
    Ptr<unsigned char> data(raw, {&x_});
    if (status == Success && data && actual == type && format == 8) {
        out.emplace(reinterpret_cast<const char*>(data.get()), items);
    }
    return out;
}

std::optional<ScreenRect> Queries::client_rect(Window window) {
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!x_.XGetGeometry(display(), window, &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
    int sx = 0, sy = 0;
    // XGetGeometry's position is relative to the parent, often a frame, so the window's own origin
    // is translated instead: a client at 4,28 in a borderless frame at 100,50 gives 104,78.
    if (!x_.XTranslateCoordinates(display(), window, root_, 0, 0, &sx, &sy, &child)) return std::nullopt;
    return ScreenRect{sx, sy, sx + static_cast<std::int32_t>(width), sy + static_cast<std::int32_t>(height)};
}

}  // namespace orvane::platform::x11
