#pragma once
// The desktop around the overlay: which window is in front, whose process owns it and what that
// process runs, where a window and its monitor are, and handing the keyboard focus over. X11
// implementation in x11_windows.cpp; tests use a fake.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/time.hpp"
#include "platform/shell.hpp"

namespace orvane::platform {

// Whether a process runs with raised rights. On Linux: its effective user is root.
enum class Elevation { yes, no, unknown };

struct WindowNames {
    std::string class_name;  // WM_CLASS, the class part
    std::string title;       // _NET_WM_NAME, else WM_NAME
};

// A window's outer rectangle (its frame included), whether it has a title bar, and the full
// rectangle of the monitor nearest to it.
struct WindowLayout {
    ScreenRect window;
    bool caption = false;
    ScreenRect monitor;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Any thread.
    // The window in front: the one the window manager names active (_NET_ACTIVE_WINDOW), or one
    // of our own unmanaged windows while it holds the keyboard focus (a window manager cannot
    // name those). 0 for none.
    virtual std::uint64_t foreground_window() = 0;
    // The process that created the window, as the X server knows it (X-Resource); 0 when unknown.
    virtual std::uint32_t window_process_id(std::uint64_t window) = 0;
    // The executable of a process; none when it cannot be read (another user's process, a process
    // that has ended). For a Windows-compatibility loader, the Windows program it runs.
    virtual std::optional<std::string> process_image_path(std::uint32_t pid) = 0;
    virtual Elevation process_elevation(std::uint32_t pid) = 0;
    virtual WindowNames window_names(std::uint64_t window) = 0;
    // The window's client area in screen coordinates; none when it cannot be read.
    virtual std::optional<ScreenRect> client_rect(std::uint64_t window) = 0;
    virtual std::optional<WindowLayout> window_layout(std::uint64_t window) = 0;
    // The full rectangle of the monitor nearest to the window; none when none is known.
    virtual std::optional<ScreenRect> monitor_rect(std::uint64_t window) = 0;

    // Any thread. Until unwatch_windows, `wake` is woken after each change seen to the window in
    // front or to a window whose client area was asked for (moved, resized, shown, hidden, gone).
    // False when this window system sees no such changes: the caller asks again on a timer.
    virtual bool watch_windows(WakeSignal& wake) {
        (void)wake;
        return false;
    }
    virtual void unwatch_windows(WakeSignal& wake) { (void)wake; }

    // Main thread.
    // Gives the keyboard focus to one of our own windows directly (XSetInputFocus).
    virtual void focus_window(std::uint64_t window) = 0;
    // Asks the window manager to activate a window (_NET_ACTIVE_WINDOW). Where the manager names
    // it active already (it never sees our own unmanaged window take the keyboard, and many a
    // manager ignores a request for its active window), gives it the focus directly as well.
    virtual void activate_window(std::uint64_t window) = 0;
    // Once our window no longer takes the pointer: where the manager still names `window` active
    // but the keyboard focus is outside it, gives it the focus directly.
    virtual void confirm_focus(std::uint64_t window) = 0;
};

// The executable a process runs, from its /proc entries: the target of `exe`, or, when that is a
// Windows-compatibility loader, the first ".exe" argument of its command line (`cmdline`, NUL
// separated). None when `exe` is empty.
std::optional<std::string> resolve_image_path(std::string_view exe, std::string_view cmdline);

// Whether an executable is a loader of the Windows-compatibility layer.
bool is_windows_loader(std::string_view exe);

// The effective user id from the text of /proc/<pid>/status; none when the line is missing.
std::optional<std::uint32_t> effective_uid(std::string_view status);

}  // namespace orvane::platform
