#include "kernel/windows.hpp"

#include "core/log.hpp"

namespace orvane {

const platform::WindowOptions& window_options(const WindowConfig& c) { return c.window; }

bool create_window_with_retry(platform::Shell& shell, std::string_view label, const Sleep& sleep) {
    const WindowConfig* config = manifest().window(label);
    if (!config) return false;
    const platform::WindowOptions& options = window_options(*config);
    for (int attempt = 1; attempt <= kWindowAttempts; ++attempt) {
        auto created = shell.create_window(options);
        if (created) return true;
        log::warn(log::kLib, "create {} window failed (try {}): {}", label, attempt, created.error());
        if (shell.has_window(label)) shell.destroy_window(label);
        sleep(kWindowRetryPause);
    }
    return false;
}

void show_main(platform::Shell& shell, std::string startup_id) {
    shell.dispatch([&shell, startup_id = std::move(startup_id)] {
        if (!shell.has_window("main")) return;
        shell.show("main");
        shell.unminimize("main");
        shell.focus("main", startup_id);
        shell.emit("main", "main://visible", "true");
    });
}

void on_close_requested(platform::Shell& shell, std::string_view label) {
    if (label == "main") {
        // Hidden, the launcher comes back through the tray icon; on a desktop that shows no tray
        // nothing could bring it back, so it is only minimised there.
        if (!shell.tray_shown()) {
            shell.minimize("main");
            return;
        }
        shell.hide("main");
        shell.emit("main", "main://visible", "false");
    }
    // "overlay": refused; it is shown and hidden only by the game-window watch.
}

}  // namespace orvane
