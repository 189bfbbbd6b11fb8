#pragma once
// The X11 desktop's private connection for queries from any thread, shared by its windows and its
// keys. Every call on it, and on what its users keep about the server's state, is made with
// lock() held.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.hpp"
#include "platform/x11_api.hpp"

namespace orvane::platform::x11 {

class Queries {
public:
    Queries(const Api& x, DisplayPtr display, Window root);

    [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    Display* display() const { return display_.get(); }
    Window root() const { return root_; }

    // ---- lock held ---------------------------------------------------------------------------

    // Reads what the server sent on this connection without waiting for more (only a change of
    // the keyboard mapping arrives here); looks at most every few milliseconds, as a pass asks
    // several questions in a row.
    void drain();
    // Whether the keyboard mapping changed since the last call.
    bool take_mapping_changed() { return std::exchange(mapping_changed_, false); }

    std::vector<unsigned long> cardinals(Window window, Atom property, Atom type, long count);
    std::optional<std::string> text_property(Window window, Atom property, Atom type);
    // The window's client area in screen coordinates.
    std::optional<ScreenRect> client_rect(Window window);

private:
    static constexpr std::chrono::milliseconds kDrainInterval{5};

    const Api& x_;
    std::mutex mutex_;
    DisplayPtr display_;
    Window root_;
    std::chrono::steady_clock::time_point drained_at_{};
    bool mapping_changed_ = false;
};

}  // namespace orvane::platform::x11
