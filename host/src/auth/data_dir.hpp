#pragma once
// The program's data folder: settings, logs, reports, caches and the webviews' storage.
#include <expected>
#include <filesystem>
#include <string>

namespace orvane {

// The folder's name: "Orvane".
std::string app_dir_name();

// LOCALAPPDATA/<name> when LOCALAPPDATA is set, else $XDG_DATA_HOME/<name> (default
// ~/.local/share/<name>). Created on demand with mode 0700; never a shared temporary folder.
std::expected<std::filesystem::path, std::string> app_data_dir();

}  // namespace orvane
