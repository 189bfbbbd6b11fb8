#include "app/settings_effects.hpp"

#include "core/log.hpp"

namespace orvane {

void AppSettingsEffects::switch_autostart(bool enabled) {
    auto result = enabled ? autostart_.enable() : autostart_.disable();
    if (!result) log::warn(log::kConfig, "autostart switch to {} failed: {}", enabled, result.error());
}

void AppSettingsEffects::voice_set_config(const VoiceSettings& voice, const std::string& ptt) {
    if (auto* handle = state_.voice.get()) (*handle)->set_config(voice, ptt);
}

void AppSettingsEffects::voice_start(const std::string& url, const std::string& token) {
    if (auto* handle = state_.voice.get()) (*handle)->start(url, token);
}

void AppSettingsEffects::voice_stop() {
    if (auto* handle = state_.voice.get()) (*handle)->stop();
}

}  // namespace orvane
