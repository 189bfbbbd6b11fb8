#pragma once
// The program's data folder: settings, logs, reports, caches and the webviews' storage.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane::platform {

// ORVANE_PROFILE when it is 1 to 16 ASCII letters or digits, exactly as set; else none.
std::optional<std::string> env_profile();

// "Orvane", or "Orvane-" followed by the profile: the data folder's name and the credential
// store's service name.
std::string app_dir_name();

// Why the data folder cannot be used.
struct DataDirError {
    enum class Kind {
        no_home,         // no LOCALAPPDATA, XDG_DATA_HOME or home folder to put it in
        cannot_create,   // the folder (or a parent) could not be made: `code` says why
        not_folder,      // something that is not a folder stands at its path (or at a parent's)
        not_owned,       // a folder of another user: whatever it holds is theirs, never believed
        open_to_others,  // the user's own, but others may write into it and it cannot be narrowed
    };
    Kind kind = Kind::cannot_create;
    std::filesystem::path path;
    int code = 0;  // the errno, where the system gave one
    bool operator==(const DataDirError&) const = default;
};

// A short English description for the log.
std::string describe(const DataDirError& error);

// LOCALAPPDATA/<name> when LOCALAPPDATA is set, else $XDG_DATA_HOME/<name> (default
// ~/.local/share/<name>). Created on demand with mode 0700; never a shared temporary folder.
// A folder of another user is refused (a link to a folder is followed: the folder it leads to
// must be the user's).
std::expected<std::filesystem::path, DataDirError> app_data_dir();

// Narrows an existing data folder that the user owns and others may enter (say 0777, left by an
// older start or by hand) to 0700, so nobody else can plant files or links in it. Returns the old
// permission bits when it narrowed them; an error when others may write into it and it cannot be
// narrowed (a folder of another user, a read-only file system, a link to a folder open to others:
// modes are never set through a link), so the program must not use it.
std::expected<std::optional<unsigned>, DataDirError> tighten_data_dir(const std::filesystem::path& dir);

}  // namespace orvane::platform
