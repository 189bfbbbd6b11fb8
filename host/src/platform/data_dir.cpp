#include "platform/data_dir.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace orvane::platform {
namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::expected<fs::path, std::string> base_dir() {
    if (auto v = env("LOCALAPPDATA"); !v.empty()) return fs::path(v);
    // XDG: a relative value is invalid and must be ignored.
    if (auto v = env("XDG_DATA_HOME"); !v.empty() && fs::path(v).is_absolute()) return fs::path(v);
    std::string home = env("HOME");
    if (home.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    if (home.empty()) return std::unexpected("no home folder for the data folder");
    return fs::path(home) / ".local" / "share";
}

}  // namespace

std::optional<std::string> env_profile() {
    const char* v = std::getenv("ORVANE_PROFILE");
    if (!v) return std::nullopt;
    std::string_view p(v);
    if (p.empty() || p.size() > 16) return std::nullopt;
    for (char c : p) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return std::nullopt;
    }
    return std::string(p);
}

std::string app_dir_name() {
    auto profile = env_profile();
    return profile ? "Orvane-" + *profile : "Orvane";
}

std::expected<fs::path, std::string> app_data_dir() {
    auto base = base_dir();
    if (!base) return std::unexpected(base.error());
    std::error_code ec;
    fs::create_directories(*base, ec);
    fs::path dir = *base / app_dir_name();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected("cannot create " + dir.string() + ": " + std::strerror(errno));
    if (!fs::is_directory(dir, ec)) return std::unexpected(dir.string() + " is not a folder");
    return dir;
}

std::optional<unsigned> tighten_data_dir(const fs::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return std::nullopt;
    const unsigned old = st.st_mode & 07777;
    if ((old & 077) == 0 || ::chmod(dir.c_str(), 0700) != 0) return std::nullopt;
    return old;
}

}  // namespace orvane::platform
