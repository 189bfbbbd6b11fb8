#include "kernel/manifest.hpp"

#include "platform/assets.hpp"

#include <algorithm>

namespace orvane {

namespace {

// Only what the pages use: the title bar's window buttons and drag region, the label and the
// version, the resize notification, compositing asked for while a page needs layers, and the
// boxes a transparent page draws in, for a screen without a compositor. Events
// are delivered by the host, so listening needs no shell operation of its own.
constexpr std::string_view kPageShellOperations[] = {
    "label", "minimize", "toggle_maximize", "close", "is_maximized",
    "is_visible", "resized", "version", "start_dragging", "listen", "unlisten",
    "composite_on", "composite_off", "screen_composited", "page_boxes",
};

// The events that state a value a page follows and that the host sends only when it changes. A
// page that loads again (its web process lost, say) would otherwise never learn them: the shell
// keeps the latest of each and sends them to every page that finishes loading.
constexpr std::string_view kPageValues[] = {
    "auth://changed",   "settings://changed", "voice://state",   "live://status",
    "main://visible",   "overlay://visible",  "overlay://edit",  "overlay://menu",
    "overlay://bigmap", "game://elevated",    "shell://resized", "shell://composited",
};

const Manifest& built_manifest() {
    static const Manifest kManifest{
    .product_name = "Orvane",
    .version = ORVANE_VERSION,
    .identifier = "vn.orvane.launcher",
    .windows = {{
        {
            .window = {
                .label = "main",
                .title = "Orvane",
                .path = "/index.html",
                .width = 1100,
                .height = 720,
                .min_width = 900,
                .min_height = 600,
                .center = true,
                .decorations = false,
                .resizable = true,
                .focus = true,
                .transparent = false,
                // Idle, the launcher shows little more than a pulsing dot: composited for good it
                // would compose the whole window again for every step of it.
                .compositing = platform::WindowOptions::Compositing::on_demand,
                .always_on_top = false,
                .skip_taskbar = false,
                .popup = false,
                // The pages' dark ground, from the first frame on.
                .background = 0x0f1d18,
                // Its pages are laid out for about this size, not for a tile a third of the screen wide.
                .floats_when_tiled = true,
            },
            .create = false,
            .visible = false,
            .shadow = true,
        },
        {
            .window = {
                .label = "overlay",
                .title = "Orvane Overlay",
                .path = "/overlay.html",  // its own page: the overlay loads only what it draws
                .width = 1280,
                .height = 720,
                .center = false,
                .decorations = false,
                .resizable = false,
                .focus = false,
                .transparent = true,
                // Composited for good where the screen has a compositor: painted without
                // compositing, this transparent view does not clear what it repaints, so a block
                // dragged in edit mode or a banner's changing text leaves trails of its old pixels
                // over the game. Without a compositor it is painted on black, uncomposited.
                .compositing = platform::WindowOptions::Compositing::always,
                .always_on_top = true,
                .skip_taskbar = true,
                // Floats over the game without ever taking the focus: override-redirect, since a
                // window manager's frame would otherwise swallow the clicks meant for the game.
                .popup = true,
            },
            .create = false,
            .visible = false,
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
    .page_values = kPageValues,
    };
    return kManifest;
}

}  // namespace

const WindowConfig* Manifest::window(std::string_view label) const {
    auto it = std::find_if(windows.begin(), windows.end(), [&](const WindowConfig& w) { return w.window.label == label; });
    return it == windows.end() ? nullptr : &*it;
}

bool Manifest::page_may_call(std::string_view shell_operation) const {
    return std::find(page_shell_operations.begin(), page_shell_operations.end(), shell_operation) !=
           page_shell_operations.end();
}

const Manifest& manifest() { return built_manifest(); }

const AssetTable& embedded_pages() {
    static const AssetTable table(embedded::table(), embedded::blob(), std::string(manifest().content_security_policy));
    return table;
}

}  // namespace orvane
