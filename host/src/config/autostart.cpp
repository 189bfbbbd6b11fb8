/*
 * Keeps the platform's autostart entry in line with the `autostart` setting, either by comparing
 * it with the entry's real state or by following changes between saved settings.
 */
#include "config/autostart.hpp"

#include "config/settings_watch.hpp"
#include "core/log.hpp"

namespace orvane {

void sync_autostart(platform::Autostart& autostart, bool wanted) {
    auto enabled = autostart.is_enabled();
    // If the state cannot be read, the switch is attempted anyway.
    if (enabled && *enabled == wanted) return;
    auto result = wanted ? autostart.enable() : autostart.disable();
    log::info(log::kLib, "autostart sync to {}: {}", wanted, result ? "Ok(())" : "Err(" + result.error() + ")");
}

void autostart_follow_save(platform::Autostart& autostart, bool profile_selected, const Settings& before,
                           const Settings& now) {
    // Compares the two settings, not the entry, so unrelated saves leave it alone.
    if (before.autostart == now.autostart || profile_selected) return;
    // The entry follows the next change again; a failed switch is not the save's failure.
    (void)(now.autostart ? autostart.enable() : autostart.disable());
}

void autostart_follow_settings(App& app, bool profile_selected) {
    // The observer holds `app.autostart` by reference, which must outlive it.
    app.parts.get<SettingsWatch>().observe([&autostart = app.autostart, profile_selected](const Settings& before,
                                                                                           const Settings& now) {
        autostart_follow_save(autostart, profile_selected, before, now);
    });
}

}  // namespace orvane
