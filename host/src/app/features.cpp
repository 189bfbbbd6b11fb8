#include "app/features.hpp"

#include "auth/commands.hpp"
#include "auth/session_upkeep.hpp"
#include "config/commands.hpp"
#include "kernel/host_commands.hpp"
#include "live/commands.hpp"
#include "live/feed.hpp"
#include "overlay/commands.hpp"
#include "overlay/hotkeys.hpp"
#include "overlay/overlay_modes.hpp"
#include "overlay/overlay_runtime.hpp"
#include "overlay/tray.hpp"
#include "report/commands.hpp"
#include "report/report_runtime.hpp"
#include "voice/commands.hpp"
#include "voice/host_devices.hpp"
#include "voice/rule.hpp"
#include "voice/start.hpp"

namespace orvane {

void register_features(App& app, SettingsStore& store, SettingsEffects& effects) {
    register_host_commands(app.commands);
    register_settings_commands(app.commands, store, effects);
    register_auth_commands(app.commands);
    register_live_commands(app.commands);
    register_overlay_commands(app.commands);
    register_report_commands(app.commands);
    register_voice_commands(app);

    live_follow_session(app);
    voice_follow_session(app);
    voice_follow_settings(app);
    overlay_follow_session(app);
}

SetupHooks feature_setup_hooks(OverlayRuntime& overlay, ReportRuntime& reports) {
    SetupHooks hooks;
    hooks.start_live_feed = [](App& app, std::shared_ptr<LiveChannel> channel) {
        start_live_feed(app, std::move(channel));
    };
    hooks.start_voice = [](App& app) {
        return start_voice({
            .runtime = &app.runtime,
            .emit = [&shell = app.shell](std::string_view event, std::string payload) {
                shell.emit_all(event, std::move(payload));
            },
            .keyboard = app.keyboard,
            .devices = std::make_shared<HostVoiceDevices>(system_audio_host()),
        });
    };
    hooks.style_overlay = [](App& app) { style_overlay(app); };
    // The launcher's rounded corners and border colour are drawn by its page on this platform:
    // there is nothing to set on the window (hooks.style_main stays empty).
    hooks.start_game_watch = [&overlay](App&) { overlay.start_game_watch(); };
    hooks.register_hotkeys = [](App& app) { register_hotkeys(app); };
    hooks.start_hotkey_poll = [&overlay](App&) { overlay.start_hotkey_poll(); };
    hooks.start_os_probe = [](App&) { start_os_probe(); };
    hooks.start_report_flush = [&reports](App&) { reports.start_report_flush(); };
    hooks.start_crash_watcher = [&reports](App&) { reports.start_crash_watcher(); };
    hooks.build_tray = [](App& app) { build_tray(app); };
    hooks.start_token_rotation = start_token_rotation;
    hooks.start_session_refresh = start_session_refresh;
    return hooks;
}

}  // namespace orvane
