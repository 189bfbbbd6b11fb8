/*
 * Joins the features to the kernel in two passes: one registers commands and observers on the App,
 * the other adds each feature's setup steps. The feature states must already be attached to the
 * App, as FeatureStates does.
 */
#include "app/features.hpp"

#include "auth/commands.hpp"
#include "auth/session_upkeep.hpp"
#include "config/autostart.hpp"
#include "config/commands.hpp"
#include "kernel/host_commands.hpp"
#include "live/commands.hpp"
#include "live/feed.hpp"
#include "overlay/commands.hpp"
#include "overlay/hotkeys.hpp"
#include "overlay/overlay_modes.hpp"
#include "overlay/overlay_runtime.hpp"
#include "report/commands.hpp"
#include "report/report_runtime.hpp"
#include "voice/commands.hpp"
#include "voice/rule.hpp"
#include "voice/start.hpp"

namespace orvane {

void register_features(App& app, SettingsStore& store, SettingsEffects& effects, bool profile_selected) {
    register_host_commands(app.commands);
    register_settings_commands(app.commands, store, effects);
    register_auth_commands(app.commands);
    register_live_commands(app.commands);
    register_overlay_commands(app.commands);
    register_report_commands(app.commands);
    register_voice_commands(app);

    // Call order is what fixes the order of notification, so moving a line changes which feature
    // hears of a sign-in first.
    live_follow_session(app);
    voice_follow_session(app);
    overlay_follow_session(app);

    hotkeys_follow_settings(app);
    autostart_follow_settings(app, profile_selected);
    voice_follow_settings(app);
}

void register_feature_setup(SetupSteps& steps, OverlayRuntime& overlay, ReportRuntime& reports,
                            LiveFeedOptions live) {
    register_auth_setup(steps);
    // The step runs after this function has returned, so the lambda owns the options instead of
    // referring to the parameter.
    register_live_setup(steps, [live = std::move(live)](App& app, std::shared_ptr<LiveChannel> channel) {
        start_live_feed(app, std::move(channel), live);
    });
    register_voice_setup(steps, start_app_voice);
    register_report_setup(steps, reports);
    register_overlay_setup(steps, overlay);
}

}  // namespace orvane
