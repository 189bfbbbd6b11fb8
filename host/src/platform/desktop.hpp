#pragma once
// Desktop facilities: the system's URL opener and the start-at-log-in entry.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Opens the URL with the user's default handler for its scheme. Never through a shell.
    virtual std::expected<void, std::string> open(const std::string& url) = 0;
};

// GIO's default handler.
std::unique_ptr<UrlOpener> make_system_url_opener();

class Autostart {
public:
    virtual ~Autostart() = default;
    virtual std::expected<bool, std::string> is_enabled() = 0;
    virtual std::expected<void, std::string> enable() = 0;
    virtual std::expected<void, std::string> disable() = 0;
};

// An XDG autostart entry: `folder`/`file_name` (normally $XDG_CONFIG_HOME/autostart) that starts
// `executable` with `args`.
std::unique_ptr<Autostart> make_xdg_autostart(std::filesystem::path folder, std::string file_name,
                                              std::string app_name, std::filesystem::path executable,
                                              std::vector<std::string> args);

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
std::filesystem::path xdg_autostart_folder();

// The Exec= value of a desktop entry for the argument list: each argument quoted where it needs
// to be, with the entry format's escapes.
std::string desktop_exec_line(const std::vector<std::string>& argv);

// The running program's own path (/proc/self/exe).
std::filesystem::path executable_path();

}  // namespace orvane::platform
