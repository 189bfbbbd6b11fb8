#include "config/autostart.hpp"

#include "config/settings_watch.hpp"
#include "core/log.hpp"

namespace orvane {

void sync_autostart(platform::Autostart& autostart, bool wanted) {
    auto enabled = autostart.is_enabled();
    if (enabled && *enabled == wanted) return;
    auto result = wanted ? autostart.enable() : autostart.disable();
    log::info(log::kLib, "autostart sync to {}: {}", wanted, result ? "Ok(())" : "Err(" + result.error() + ")");
}

void autostart_follow_save(platform::Autostart& autostart, bool profile_selected, const Settings& before,
                           const Settings& now) {
    if (before.autostart == now.autostart || profile_selected) return;
    auto result = now.autostart ? autostart.enable() : autostart.disable();
    if (!result) log::warn(log::kConfig, "autostart switch to {} failed: {}", now.autostart, result.error());
}

void autostart_follow_settings(App& app, bool profile_selected) {
    app.parts.get<SettingsWatch>().observe([&autostart = app.autostart, profile_selected](const Settings& before,
                                                                                           const Settings& now) {
        autostart_follow_save(autostart, profile_selected, before, now);
    });
}

}  // namespace orvane
