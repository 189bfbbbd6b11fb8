/*
 * Holds the program's fixed description in one compile-time constant: its windows, page policy,
 * updater settings, icons and the shell operations a page may call. Other code reaches it through
 * manifest(), then looks up a window by label or asks whether an operation is listed. Nothing here
 * changes at run time, so references and pointers into the constant stay valid until the program
 * ends and need no lock.
 */
#include "app/manifest.hpp"

#include <algorithm>

namespace orvane {

namespace {

// Only what the pages use: the title bar's window buttons and drag region, the label and the
// version, and the resize notification. Events are delivered by the host, so listening needs
// no shell operation of its own.
constexpr std::string_view kPageShellOperations[] = {
    "label", "minimize", "toggle_maximize", "close", "is_maximized",
    "is_visible", "resized", "version", "start_dragging", "listen", "unlisten",
};

// Both windows have create and visible off: setup makes them by label, "main" first, and shows the
// launcher later. A field an entry leaves out, such as the overlay's min_width, takes its default
// from WindowConfig.
constexpr Manifest kManifest{
    .product_name = "Orvane",
    .version = ORVANE_VERSION,
    .identifier = "vn.orvane.launcher",
    .windows = {{
        {
            .label = "main",
            .url = "index.html",
            .title = "Orvane",
            .width = 1100,
            .height = 720,
            .min_width = 900,
            .min_height = 600,
            .create = false,
            .center = true,
            .visible = false,
            .decorations = false,
            .resizable = true,
            .focus = true,
            .transparent = false,
            .always_on_top = false,
            .skip_taskbar = false,
            .shadow = true,
        },
        {
            .label = "overlay",
            .url = "overlay.html",  // its own page: the overlay loads only what it draws
            .title = "Orvane Overlay",
            .width = 1280,
            .height = 720,
            .create = false,
            .center = false,
            .visible = false,
            .decorations = false,
            .resizable = false,
            .focus = false,
            .transparent = true,
            .always_on_top = true,
            .skip_taskbar = true,
            .shadow = false,
        },
    }},
    .content_security_policy =
        "default-src 'self'; "
        "script-src 'self' 'wasm-unsafe-eval'; "
        "img-src 'self' data: blob: https://avatars.steamstatic.com https://avatars.akamai.steamstatic.com "
        "https://avatars.cloudflare.steamstatic.com https://*.steamstatic.com; "
        "style-src 'self' 'unsafe-inline'; "
        "connect-src 'self' ipc: http://ipc.localhost",
    .updater = {
        .insecure_transport_allowed = true,
        .public_key = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRTY1QkE0MjczNjc0MDIwOQpSV1FKQW5RMko2UmI1bitoS3crSEl2TDRLcjRmM1F2bWZnYXFqS1FNQW9YcDI3Yk10RnRISXo4WAo=",
        .windows_install_mode = "passive",
    },
    .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"},
    .page_shell_operations = kPageShellOperations,
};

}  // namespace

// The label must match exactly; an unknown one gives null, which create_window_with_retry turns
// into false without an attempt. The pointer leads into the windows list, so the caller must not
// free it.
const WindowConfig* Manifest::window(std::string_view label) const {
    auto it = std::find_if(windows.begin(), windows.end(), [&](const WindowConfig& w) { return w.label == label; });
    return it == windows.end() ? nullptr : &*it;
}

// The shell gets this as its check on page calls. Whole names are compared, so "Close" gives false
// although "close" is listed.
bool Manifest::page_may_call(std::string_view shell_operation) const {
    return std::find(page_shell_operations.begin(), page_shell_operations.end(), shell_operation) !=
           page_shell_operations.end();
}

const Manifest& manifest() { return kManifest; }

}  // namespace orvane
