#pragma once
// The overlay's place among the desktop's windows: activation, the focused window, and whether
// clicks pass through the overlay to the game below. X11 implementation with the game-window
// watch; tests use a fake.
#include <cstdint>

namespace orvane::platform {

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // Any thread.
    virtual void set_overlay_activatable(bool activatable) = 0;
    // The window that has the input focus now; 0 for none.
    virtual std::uint64_t focused_window() = 0;
    // Gives the overlay the keyboard focus and raises it.
    virtual void focus_overlay() = 0;
    virtual void focus_window(std::uint64_t window) = 0;
    // On: clicks reach the window below; off: the overlay takes them.
    virtual void set_overlay_click_through(bool on) = 0;
};

}  // namespace orvane::platform
