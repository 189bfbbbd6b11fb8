#include "platform/start_environment.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace orvane::platform {

namespace {

constexpr std::string_view kZoneFolder = "/usr/share/zoneinfo";

// What stands at a path that should be a regular file, for the log; empty for a regular file.
std::string not_a_file(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return {};
    return S_ISFIFO(st.st_mode)                         ? "a FIFO"
           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
           : S_ISDIR(st.st_mode)                        ? "a folder"
                                                        : "not a regular file";
}

}  // namespace

std::optional<std::string> guard_time_zone() {
    const char* value = std::getenv("TZ");
    if (!value) return std::nullopt;  // the system's own /etc/localtime
    std::string_view tz = value;
    // ":name" always names a file; a bare name is a file first and, where none exists, a rule
    // such as "CET-1CEST" (so a missing file is a problem only when a file was asked for).
    const bool file_asked = !tz.empty() && (tz.front() == ':' || tz.front() == '/');
    if (!tz.empty() && tz.front() == ':') tz.remove_prefix(1);
    if (tz.empty()) return std::nullopt;  // UTC, from the system's zone folder
    std::string path;
    if (tz.front() == '/') {
        path = tz;
    } else {
        const char* dir = std::getenv("TZDIR");
        path = fmt::format("{}/{}", dir && dir[0] ? std::string_view(dir) : kZoneFolder, tz);
    }
    struct stat st {};
    std::string why;
    if (::stat(path.c_str(), &st) != 0) {
        if (!file_asked) return std::nullopt;
        why = std::strerror(errno);
    } else if (why = not_a_file(st); why.empty()) {
        return std::nullopt;
    }
    std::string said = fmt::format("TZ={} names {} ({}): the time zone is UTC", value, path, why);
    ::setenv("TZ", "UTC", 1);
    // UTC from the system's zone folder, not from the one that held the bad zone.
    ::unsetenv("TZDIR");
    return said;
}

std::optional<std::string> guard_x_authority() {
    const char* value = std::getenv("XAUTHORITY");
    struct stat st {};
    if (!value || !value[0] || ::stat(value, &st) != 0) return std::nullopt;
    const std::string why = not_a_file(st);
    if (why.empty()) return std::nullopt;
    std::string said = fmt::format("XAUTHORITY={} is {}: left unset", value, why);
    ::unsetenv("XAUTHORITY");
    return said;
}

}  // namespace orvane::platform
