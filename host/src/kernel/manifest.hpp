#pragma once
// The application's built-in configuration: identity, the two window records, the pages'
// content security policy, the updater settings, icons, and the shell operations the pages may use.
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "platform/shell.hpp"

namespace orvane {

class AssetTable;

// A window of the application: what the shell makes, and how the program treats it.
struct WindowConfig {
    platform::WindowOptions window;
    bool create = true;    // made by the shell at start-up (false: the setup step makes it)
    bool visible = true;   // shown when made
    bool shadow = true;
};

struct UpdaterConfig {
    bool insecure_transport_allowed;
    std::string_view public_key;  // base64 of a minisign public-key file
    std::string_view windows_install_mode;
};

struct Manifest {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    std::array<WindowConfig, 2> windows;
    std::string_view content_security_policy;
    UpdaterConfig updater;
    std::array<std::string_view, 4> icons;
    // Shell operations a page may call ("shell:<name>"); every other shell call is refused.
    std::span<const std::string_view> page_shell_operations;
    // Events that state a value the pages follow: sent again to a page that (re)loads.
    std::span<const std::string_view> page_values;

    const WindowConfig* window(std::string_view label) const;
    bool page_may_call(std::string_view shell_operation) const;
};

const Manifest& manifest();

// The pages compiled into this program, served with the manifest's policy.
const AssetTable& embedded_pages();

}  // namespace orvane
