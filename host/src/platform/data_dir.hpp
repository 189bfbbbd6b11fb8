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

// LOCALAPPDATA/<name> when LOCALAPPDATA is set, else $XDG_DATA_HOME/<name> (default
// ~/.local/share/<name>). Created on demand with mode 0700; never a shared temporary folder.
std::expected<std::filesystem::path, std::string> app_data_dir();

// Narrows an existing data folder that the user owns and others may enter (say 0777, left by an
// older start or by hand) to 0700, so nobody else can plant files or links in it. Returns the old
// permission bits when it narrowed them.
std::optional<unsigned> tighten_data_dir(const std::filesystem::path& dir);

}  // namespace orvane::platform
