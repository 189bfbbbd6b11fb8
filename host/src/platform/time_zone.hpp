#pragma once
// The time zone the C library, GLib and the web processes read from TZ. A TZ that names a FIFO
// or a device would hang the start at the first local time (the zone file is opened and read as
// it stands, waiting on a pipe for ever), so such a TZ is replaced by UTC before anything reads it.
#include <optional>
#include <string>

namespace orvane::platform {

// Replaces a TZ (with its TZDIR) that names anything but a regular zone file by "UTC"; says what
// was replaced, for the log, or nothing when TZ stands. Call before any thread starts: it changes
// the environment, and the web processes inherit it.
std::optional<std::string> guard_time_zone();

}  // namespace orvane::platform
