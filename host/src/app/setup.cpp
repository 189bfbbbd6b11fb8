#include "app/setup.hpp"

#include "config/settings_watch.hpp"
#include "kernel/flags.hpp"
#include "kernel/manifest.hpp"
#include "core/log.hpp"

namespace orvane {

namespace {

void run_hook(const std::function<void(App&)>& hook, App& app) {
    if (hook) hook(app);
}

}  // namespace

void sync_autostart(platform::Autostart& autostart, bool wanted) {
    auto enabled = autostart.is_enabled();
    if (enabled && *enabled == wanted) return;
    auto result = wanted ? autostart.enable() : autostart.disable();
    log::info(log::kLib, "autostart sync to {}: {}", wanted, result ? "Ok(())" : "Err(" + result.error() + ")");
}

void setup(App& app, const SetupHooks& hooks, const SetupOptions& options) {
    // 1. Two start-up settings, each copied under the lock alone.
    auto [show_without_game, crash_reports] = app.parts.get<SettingsWatch>().current.with_lock(
        [](const Settings& s) { return std::pair{s.overlay.showWithoutGame, s.crashReports}; });
    SHOW_WITHOUT_GAME.store(show_without_game);
    bool autostart = app.parts.get<SettingsWatch>().current.with_lock([](const Settings& s) { return s.autostart; });

    // 2. The start-at-log-in entry, unless a profile is selected.
    if (!options.profile_selected) sync_autostart(app.autostart, autostart);

    // 3.
    log::info(log::kLib, "Orvane {} api={}", manifest().version, app.service.api_base);

    // 4. The live feed's channel, holding none until a session is applied.
    auto live = std::make_shared<LiveChannel>(std::nullopt);
    if (hooks.start_live_feed) hooks.start_live_feed(app, live);
    app.parts.get<LiveState>().channel.set(live);

    // 5. Voice: the engine thread and its tasks, then the handle.
    if (hooks.start_voice) {
        if (auto handle = hooks.start_voice(app)) app.parts.get<VoiceState>().handle.set(std::move(handle));
    }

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

    // 8, 9. Styles.
    if (overlay) run_hook(hooks.style_overlay, app);
    run_hook(hooks.style_main, app);

    // 10 to 12. The game-window watch and the hotkeys.
    run_hook(hooks.start_game_watch, app);
    run_hook(hooks.register_hotkeys, app);
    run_hook(hooks.start_hotkey_poll, app);

    // 13. The reporting gate takes the setting only now.
    CRASH_REPORTS_ENABLED.store(crash_reports);

    // 14 to 17.
    run_hook(hooks.start_os_probe, app);
    run_hook(hooks.start_report_flush, app);
    run_hook(hooks.start_crash_watcher, app);
    run_hook(hooks.build_tray, app);

    // 18.
    if (!options.minimized) show_main(app.shell);

    // 19. Signing in with a stored token comes last.
    run_hook(hooks.start_token_rotation, app);
    run_hook(hooks.start_session_refresh, app);
}

}  // namespace orvane
