#include "app/windows.hpp"

#include "core/log.hpp"

namespace orvane {

platform::WindowOptions window_options(const WindowConfig& c) {
    platform::WindowOptions o;
    o.label = c.label;
    o.title = c.title;
    o.path = "/" + std::string(c.url);
    o.width = c.width;
    o.height = c.height;
    o.min_width = c.min_width;
    o.min_height = c.min_height;
    o.center = c.center;
    o.decorations = c.decorations;
    o.resizable = c.resizable;
    o.focus = c.focus;
    o.transparent = c.transparent;
    o.always_on_top = c.always_on_top;
    o.skip_taskbar = c.skip_taskbar;
    // A window that floats over the game without ever taking the focus is override-redirect:
    // a window manager's frame would otherwise swallow the clicks meant for the game.
    o.popup = c.transparent && !c.focus;
    return o;
}

bool create_window_with_retry(platform::Shell& shell, std::string_view label, const Sleep& sleep) {
    const WindowConfig* config = manifest().window(label);
    if (!config) return false;
    auto options = window_options(*config);
    for (int attempt = 1; attempt <= kWindowAttempts; ++attempt) {
        auto created = shell.create_window(options);
        if (created) return true;
        log::warn(log::kLib, "create {} window failed (try {}): {}", label, attempt, created.error());
        if (shell.has_window(label)) shell.destroy_window(label);
        sleep(kWindowRetryPause);
    }
    return false;
}

void show_main(platform::Shell& shell) {
    shell.dispatch([&shell] {
        if (!shell.has_window("main")) return;
        shell.show("main");
        shell.unminimize("main");
        shell.focus("main");
        shell.emit("main", "main://visible", "true");
    });
}

void on_close_requested(platform::Shell& shell, std::string_view label) {
    if (label == "main") {
        shell.hide("main");
        shell.emit("main", "main://visible", "false");
    }
    // "overlay": refused; it is shown and hidden only by the game-window watch.
}

}  // namespace orvane
