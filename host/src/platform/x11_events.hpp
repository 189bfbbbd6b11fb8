#pragma once
// The X11 desktop's connection that only listens, so that its descriptor is readable exactly when
// an event arrives, and the "x-events" thread that reads it and hands what it saw on.
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/fd_wait.hpp"
#include "platform/x11_api.hpp"

namespace orvane::platform::x11 {

// What an event said, read off the connection before any query lock is taken.
struct SeenEvent {
    int type = 0;
    Window window = 0;
    Atom atom = 0;
    int xi_type = 0;  // a raw XInput 2 event's type
    int detail = 0;   // its key code or button
    Time time = 0;    // its server time
};

class Events {
public:
    using Sink = std::function<void(const std::vector<SeenEvent>&)>;

    Events(const Api& x, DisplayPtr display);
    ~Events() { stop(); }

    Display* display() const { return display_.get(); }

    // Set-up, before start(): property changes of the root window (the window in front), and
    // raw key and button events of every keyboard and pointer, whichever window has the focus.
    // `queries` is readied for the XInput 2 requests that read the pointer's buttons. Whether
    // raw events come.
    void select_root_properties();
    bool select_raw_keys(Display* queries);
    void flush();

    // Structure events of one more window. Synchronised, so no change made after the caller's
    // next query is missed; the thread then looks again, as the sync may have read events off
    // the connection.
    void select_structure(Window window);

    // Starts the thread: asleep until the server sends something, or until select_structure
    // asked for more events, or stop().
    void start(Sink sink);
    void stop();

private:
    void pump(const std::stop_token& stop);
    std::vector<SeenEvent> read();

    const Api& x_;
    // Xlib calls on the connection under mutex_.
    std::mutex mutex_;
    DisplayPtr display_;
    int xi_opcode_ = 0;
    EventFd more_selected_;
    Sink sink_;
    std::jthread thread_;
};

}  // namespace orvane::platform::x11
