#pragma once
// Files the environment names and the libraries open at start as they stand, waiting on a FIFO
// for ever: the time zone (TZ, read at the first local time by the C library, GLib and the web
// processes) and the X authority file (XAUTHORITY, read when the display is opened). Each is
// checked before anything reads it, and one that names no regular file is replaced.
#include <optional>
#include <string>

namespace orvane::platform {

// Replaces a TZ (with its TZDIR) that names anything but a regular zone file by "UTC"; says what
// was replaced, for the log, or nothing when TZ stands. Call before any thread starts: it changes
// the environment, and the web processes inherit it.
std::optional<std::string> guard_time_zone();

// Unsets an XAUTHORITY that names a FIFO, a device or a folder (the display's own default, the
// home folder's .Xauthority, then serves); says so, for the log, or nothing when it stands. A
// missing file stands: the library finds nothing there and goes on. Before any thread starts.
std::optional<std::string> guard_x_authority();

}  // namespace orvane::platform
