/*
 * Looks for evidence of a running session bus before letting GLib connect, and returns null when
 * there is none or the connection fails.
 */
#include "platform/session_bus.hpp"

#include <cstdlib>
#include <filesystem>

#include "core/log.hpp"

namespace orvane::platform {

GObjectPtr<GDBusConnection> session_bus_if_any() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return nullptr;
        std::error_code error;
        // The error_code overload keeps a missing or unreadable path from throwing; it simply
        // counts as no bus.
        if (!std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", error)) return nullptr;
    }
    GError* raw_error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!bus) log::debug(log::kLib, "no session bus: {}", error_text(error, "no reason given"));
    return bus;
}

}  // namespace orvane::platform
