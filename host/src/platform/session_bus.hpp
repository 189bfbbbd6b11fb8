#pragma once
// The desktop session's D-Bus, for the platform layer's own files: the credential store and the
// tray ask it who is there.
#include <gio/gio.h>

#include "platform/glib_handles.hpp"

namespace orvane::platform {

// The session bus, only when it has an address already; null otherwise. GLib
// would else try to launch one through dbus-launch, which a desktop without a session bus may not
// have at all.
GObjectPtr<GDBusConnection> session_bus_if_any();

}  // namespace orvane::platform
