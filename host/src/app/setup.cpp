#include "app/setup.hpp"

#include "config/settings_watch.hpp"
#include "kernel/flags.hpp"
#include "kernel/manifest.hpp"
#include "core/log.hpp"

namespace orvane {

void setup(App& app, const SetupSteps& steps, const SetupOptions& options) {
    // 1. Two start-up settings, each copied under the lock alone.
    auto [show_without_game, crash_reports] = app.parts.get<SettingsWatch>().current.with_lock(
        [](const Settings& s) { return std::pair{s.overlay.showWithoutGame, s.crashReports}; });
    SHOW_WITHOUT_GAME.store(show_without_game);
    bool autostart = app.parts.get<SettingsWatch>().current.with_lock([](const Settings& s) { return s.autostart; });

    // 2. The start-at-log-in entry, unless a profile is selected.
    if (!options.profile_selected) sync_autostart(app.autostart, autostart);

    // 3.
    log::info(log::kLib, "Orvane {} api={}", manifest().version, app.service.api_base);

    // 4, 5. What the windows will show.
    steps.run(SetupStage::services, app);

    // 6, 7. The windows.
    if (!create_window_with_retry(app.shell, "main", options.sleep)) {
        log::error(log::kLib, "main window could not be created, exiting");
        app.shell.quit(1);
        return;
    }
    bool overlay = options.overlay && create_window_with_retry(app.shell, "overlay", options.sleep);
    if (!options.overlay) {
        log::warn(log::kLib, "the overlay needs X11/XWayland: running the launcher alone");
    } else if (!overlay) {
        log::error(log::kLib, "overlay window could not be created, running without overlay");
    }

    // 8 to 12. What acts on the windows, the overlay's first.
    if (overlay) steps.run(SetupStage::overlay_window, app);
    steps.run(SetupStage::windows, app);

    // 13. The reporting gate takes the setting only now.
    CRASH_REPORTS_ENABLED.store(crash_reports);

    // 14 to 17. What reports, then the ways in from the desktop.
    steps.run(SetupStage::report_probes, app);
    steps.run(SetupStage::reporting, app);
    steps.run(SetupStage::ready, app);

    // 18.
    if (!options.minimized) show_main(app.shell);

    // 19. Signing in with a stored token comes last.
    steps.run(SetupStage::shown, app);
}

}  // namespace orvane
