#pragma once
// Start-up wiring: every feature's commands, session observers and setup steps go to the kernel.
#include "app/setup.hpp"
#include "auth/user.hpp"
#include "config/settings_store.hpp"
#include "kernel/app.hpp"
#include "kernel/setup_steps.hpp"
#include "live/feed.hpp"
#include "live/session.hpp"
#include "voice/handle.hpp"

namespace orvane {

class OverlayRuntime;
class ReportRuntime;

// The state each feature owns, made once per run and reached through the App's parts.
struct FeatureStates {
    explicit FeatureStates(Settings loaded) : settings(std::move(loaded)) {}

    SettingsWatch settings;
    AuthState auth;
    LiveState live;
    VoiceState voice;

    // Set-up time, before register_features: each state becomes one of `app`'s parts.
    void attach(App& app) {
        app.parts.add(settings);
        app.parts.add(auth);
        app.parts.add(live);
        app.parts.add(voice);
    }
};

// Set-up time, once per App: the commands of every feature, the session observers in the order a
// sign-in or sign-out reaches them (live feed, voice, overlay), then the settings observers in the
// order a save reaches them (the shortcuts, the start-at-log-in entry unless `profile_selected`,
// voice).
void register_features(App& app, SettingsStore& store, SettingsEffects& effects, bool profile_selected);

// The running program's setup steps, each feature registering its own in the feature order; the
// stages put them in the order the setup needs. `live` is the feed's options for this run.
void register_feature_setup(SetupSteps& steps, OverlayRuntime& overlay, ReportRuntime& reports,
                            LiveFeedOptions live = {});

}  // namespace orvane
