#pragma once
// Start-up wiring: every feature's commands and session observers go to the kernel, and the
// features' parts of the setup step go into its hooks.
#include "app/setup.hpp"
#include "config/settings_store.hpp"
#include "kernel/app.hpp"

namespace orvane {

class OverlayRuntime;
class ReportRuntime;

// Set-up time, once per App: the commands of every feature, then the session observers in the
// order a sign-in or sign-out reaches them (live feed, voice, overlay).
void register_features(App& app, SettingsStore& store, SettingsEffects& effects);

// The running program's setup hooks.
SetupHooks feature_setup_hooks(OverlayRuntime& overlay, ReportRuntime& reports);

}  // namespace orvane
