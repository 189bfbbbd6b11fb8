/*
 * Reads X events on a connection of its own and hands them in batches to a sink on a dedicated
 * thread. Events are selected first, then start launches the thread, which reads once and after
 * that sleeps until the connection or a wake-up descriptor is readable. The mutex covers reading
 * and later selections, which may come from other threads.
 */
#include "platform/x11_events.hpp"

#include "core/panic.hpp"

namespace orvane::platform::x11 {

Events::Events(const Api& x, DisplayPtr display) : x_(x), display_(std::move(display)) {}

void Events::select_root_properties() {
    // XSelectInput replaces this connection's whole mask for the window; a later call on the root
    // window would drop property changes.
    x_.XSelectInput(display(), DefaultRootWindow(display()), PropertyChangeMask);
}

bool Events::select_raw_keys(Display* queries) {
    if (!x_.has_xi) return false;
    int event_base = 0, error_base = 0;
    if (!x_.XQueryExtension(display(), "XInputExtension", &xi_opcode_, &event_base, &error_base)) return false;
    int major = 2, minor = 2;
    if (x_.XIQueryVersion(display(), &major, &minor) != Success) return false;
    // The query connection reads the pointer's buttons with XInput 2 requests.
    major = 2;
    minor = 2;
    // XInput 2 versions are agreed per connection, so this one must ask for itself.
    if (x_.XIQueryVersion(queries, &major, &minor) != Success) return false;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    // Mouse buttons by XInput 2: the core pointer state knows buttons 1 to 5 only, and
    // push-to-talk is often a side button (8 or 9).
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof(bits)), bits};
    return x_.XISelectEvents(display(), DefaultRootWindow(display()), &mask, 1) == Success;
}

void Events::flush() { x_.XFlush(display()); }

void Events::select_structure(Window window) {
    {
        std::lock_guard lock(mutex_);
        x_.XSelectInput(display(), window, StructureNotifyMask);
        // Waits for the server's reply, which can move events that arrived meanwhile into Xlib's
        // queue.
        x_.XSync(display(), False);
    }
    // Events already queued no longer make the connection readable, so the thread is woken to look
    // for them.
    more_selected_.raise();
}

void Events::start(Sink sink) {
    // Set before the thread exists, since the thread calls it straight away.
    sink_ = std::move(sink);
    thread_ = spawn_named_thread("x-events", [this](std::stop_token stop) { pump(stop); });
}

// Does nothing before start or when called again. Must not be called from the sink, as the thread
// would then join itself.
void Events::stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

void Events::pump(const std::stop_token& stop) {
    StopFd stopped(stop);
    // Reads before the first wait, as earlier requests may already have queued events.
    do {
        (void)more_selected_.take();
        // read has released the mutex by now, so the sink may select more windows. It is also
        // called with an empty batch.
        sink_(read());
    } while (stopped.wait_readable({ConnectionNumber(display()), more_selected_.fd()}));
}

std::vector<SeenEvent> Events::read() {
    std::vector<SeenEvent> seen;
    std::lock_guard lock(mutex_);
    // Checks the count first, because XNextEvent would block on an empty queue while holding the
    // mutex.
    while (x_.XEventsQueued(display(), QueuedAfterReading) > 0) {
        XEvent event;
        x_.XNextEvent(display(), &event);
        SeenEvent e{event.type, event.xany.window};
        if (event.type == PropertyNotify) {
            e.atom = event.xproperty.atom;
        } else if (event.type == GenericEvent) {
            if (event.xcookie.extension != xi_opcode_) continue;
            // The cookie's data is freed at the end of this block, so the needed fields are copied
            // out.
            EventData data(x_, display(), event.xcookie);
            if (!data) continue;
            e.xi_type = event.xcookie.evtype;
            const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
            e.detail = raw->detail;
            e.time = raw->time;
        }
        seen.push_back(e);
    }
    return seen;
}

}  // namespace orvane::platform::x11
