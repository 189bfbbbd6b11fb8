#pragma once
// The start-at-log-in entry kept in line with the `autostart` setting: once at start-up, then after
// every save that switches it. While an environment profile is selected the entry is never touched.
#include "config/settings.hpp"
#include "kernel/app.hpp"
#include "platform/desktop.hpp"

namespace orvane {

// Brings the start-at-log-in entry in line with the setting; logs only when it switched.
void sync_autostart(platform::Autostart& autostart, bool wanted);

// What a settings save does to the entry: switched when the save changed the setting and no
// profile is selected. A failed switch is dropped unlogged.
void autostart_follow_save(platform::Autostart& autostart, bool profile_selected, const Settings& before,
                           const Settings& now);

// Makes the App's entry follow each settings save, as autostart_follow_save says.
void autostart_follow_settings(App& app, bool profile_selected);

}  // namespace orvane
