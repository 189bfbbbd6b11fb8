/*
 * Switches the start-at-log-in entry; a failure is only logged, so the caller gets no sign of it.
 */
#include "app/settings_effects.hpp"

#include "core/log.hpp"

namespace orvane {

void AppSettingsEffects::switch_autostart(bool enabled) {
    auto result = enabled ? autostart_.enable() : autostart_.disable();
    if (!result) log::warn(log::kConfig, "autostart switch to {} failed: {}", enabled, result.error());
}

}  // namespace orvane
