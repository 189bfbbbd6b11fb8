#include "platform/data_dir.hpp"

#include <fcntl.h>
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

std::string describe(const DataDirError& error) {
    const std::string path = error.path.string();
    const std::string reason = error.code ? std::string(": ") + std::strerror(error.code) : std::string();
    switch (error.kind) {
        case DataDirError::Kind::no_home: return "no home folder for the data folder";
        case DataDirError::Kind::cannot_create: return "cannot create " + path + reason;
        case DataDirError::Kind::not_folder: return path + " is not a folder";
        case DataDirError::Kind::not_owned: return path + " belongs to another user";
        case DataDirError::Kind::open_to_others: return path + " is open to other users and cannot be narrowed" + reason;
    }
    return path;
}

namespace {

// The nearest of `path` and its parents that exists and is not a folder (a file where
// XDG_DATA_HOME or LOCALAPPDATA points, say); none when every existing one is a folder.
std::optional<fs::path> file_in_the_way(fs::path path) {
    for (;; path = path.parent_path()) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? std::nullopt : std::optional(path);
        if (!path.has_relative_path()) return std::nullopt;
    }
}

}  // namespace

std::expected<fs::path, DataDirError> app_data_dir() {
    using Kind = DataDirError::Kind;
    auto base = base_dir();
    if (!base) return std::unexpected(DataDirError{Kind::no_home, {}, 0});
    std::error_code ec;
    fs::create_directories(*base, ec);
    fs::path dir = *base / app_dir_name();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        const int code = errno;
        if (auto file = file_in_the_way(dir)) return std::unexpected(DataDirError{Kind::not_folder, *file, ENOTDIR});
        return std::unexpected(DataDirError{Kind::cannot_create, dir, code});
    }
    // A link at the folder's own path is followed (a player may keep the folder on another disk);
    // the folder it leads to must be the user's.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return std::unexpected(DataDirError{Kind::cannot_create, dir, errno});
    if (!S_ISDIR(st.st_mode)) return std::unexpected(DataDirError{Kind::not_folder, dir, ENOTDIR});
    if (st.st_uid != ::getuid()) return std::unexpected(DataDirError{Kind::not_owned, dir, EPERM});
    return dir;
}

std::expected<std::optional<unsigned>, DataDirError> tighten_data_dir(const fs::path& dir) {
    using Kind = DataDirError::Kind;
    // A link at the folder's path is the player's own doing: the mode of what it leads to is never
    // changed through it, and a folder there that others may write into is refused.
    if (struct stat link {}; ::lstat(dir.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0) return std::unexpected(DataDirError{Kind::cannot_create, dir, errno});
        if (!S_ISDIR(st.st_mode)) return std::unexpected(DataDirError{Kind::not_folder, dir, ENOTDIR});
        if (st.st_uid != ::getuid()) return std::unexpected(DataDirError{Kind::not_owned, dir, EPERM});
        if ((st.st_mode & 022) != 0) return std::unexpected(DataDirError{Kind::open_to_others, dir, 0});
        return std::nullopt;
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(DataDirError{errno == ENOTDIR ? Kind::not_folder : Kind::cannot_create, dir, errno});
    struct stat st {};
    std::expected<std::optional<unsigned>, DataDirError> result = std::nullopt;
    if (::fstat(fd, &st) != 0) {
        result = std::unexpected(DataDirError{Kind::cannot_create, dir, errno});
    } else if (st.st_uid != ::getuid()) {
        result = std::unexpected(DataDirError{Kind::not_owned, dir, EPERM});
    } else if (const unsigned old = st.st_mode & 07777; (old & 077) != 0) {
        if (::fchmod(fd, 0700) == 0) {
            result = old;
        } else if ((old & 022) != 0) {
            // Others could plant files and links in it: nothing read there could be believed.
            result = std::unexpected(DataDirError{Kind::open_to_others, dir, errno});
        }
    }
    ::close(fd);
    return result;
}

}  // namespace orvane::platform
