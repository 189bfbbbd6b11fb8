#pragma once
// The settings commands: get_settings, default_settings and save_settings.
#include "config/settings_store.hpp"
#include "kernel/commands.hpp"

namespace orvane {

// `store` and `effects` must outlive the registry's use.
void register_settings_commands(CommandRegistry& commands, SettingsStore& store, SettingsEffects& effects);

}  // namespace orvane
