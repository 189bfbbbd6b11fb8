#include "app/setup.hpp"

#include "config/settings_watch.hpp"
#include "kernel/flags.hpp"
#include "kernel/manifest.hpp"
#include "core/log.hpp"

namespace orvane {

void setup(App& app, const SetupSteps& steps, const SetupOptions& options) {
    // Two start-up settings, each copied under the lock alone.
    auto [show_without_game, crash_reports] = app.parts.get<SettingsWatch>().current.with_lock(
        [](const Settings& s) { return std::pair{s.overlay.showWithoutGame, s.crashReports}; });
    SHOW_WITHOUT_GAME.store(show_without_game);
    bool autostart = app.parts.get<SettingsWatch>().current.with_lock([](const Settings& s) { return s.autostart; });

    // The start-at-log-in entry, unless a profile is selected.
    if (!options.profile_selected) sync_autostart(app.autostart, autostart);

    log::info(log::kLib, "Orvane {} api={}", manifest().version, app.service.api_base);

    // What the windows will show.
    steps.run(SetupStage::services, app);

    // The windows.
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

    // What acts on the windows, the overlay's first.
    if (overlay) steps.run(SetupStage::overlay_window, app);
    steps.run(SetupStage::windows, app);

    // The reporting gate takes the setting only now.
    CRASH_REPORTS_ENABLED.store(crash_reports);

    // What reports, then the ways in from the desktop.
    steps.run(SetupStage::report_probes, app);
    steps.run(SetupStage::reporting, app);
    steps.run(SetupStage::ready, app);

    if (!options.minimized) show_main(app.shell);

    // Signing in with a stored token comes last.
    steps.run(SetupStage::shown, app);
}

}  // namespace orvane
