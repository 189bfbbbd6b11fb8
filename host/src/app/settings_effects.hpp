#pragma once
// What a successful settings save sets in motion in the rest of the program.
#include <functional>

#include "auth/state.hpp"
#include "config/settings_store.hpp"
#include "platform/desktop.hpp"
#include "platform/shell.hpp"

namespace orvane {

class AppSettingsEffects final : public SettingsEffects {
public:
    AppSettingsEffects(AppState& state, platform::Shell& shell, platform::Autostart& autostart, bool profile_selected)
        : state_(state), shell_(shell), autostart_(autostart), profile_selected_(profile_selected) {}

    // The hotkeys' re-registration; none until the hotkeys are attached.
    std::function<void()> on_register_hotkeys;

    void register_hotkeys() override {
        if (on_register_hotkeys) on_register_hotkeys();
    }
    bool profile_selected() const override { return profile_selected_; }
    void switch_autostart(bool enabled) override;
    bool voice_available() const override { return state_.voice.get() != nullptr; }
    void voice_set_config(const VoiceSettings& voice, const std::string& ptt) override;
    std::optional<std::string> session_token() const override { return state_.token.get(); }
    std::string api_base() const override { return state_.api_base; }
    void voice_start(const std::string& url, const std::string& token) override;
    void voice_stop() override;
    void emit_settings_changed(const std::string& payload) override {
        shell_.emit_all("settings://changed", payload);
    }

private:
    AppState& state_;
    platform::Shell& shell_;
    platform::Autostart& autostart_;
    bool profile_selected_;
};

}  // namespace orvane
