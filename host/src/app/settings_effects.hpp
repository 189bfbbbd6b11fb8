#pragma once
// What a successful settings save sets in motion in the rest of the program.
#include <functional>

#include "config/settings_store.hpp"
#include "platform/desktop.hpp"
#include "platform/shell.hpp"

namespace orvane {

class AppSettingsEffects final : public SettingsEffects {
public:
    AppSettingsEffects(platform::Shell& shell, platform::Autostart& autostart, bool profile_selected)
        : shell_(shell), autostart_(autostart), profile_selected_(profile_selected) {}

    // The hotkeys' re-registration; none until the hotkeys are attached.
    std::function<void()> on_register_hotkeys;

    void register_hotkeys() override {
        if (on_register_hotkeys) on_register_hotkeys();
    }
    bool profile_selected() const override { return profile_selected_; }
    void switch_autostart(bool enabled) override;
    void emit_settings_changed(const std::string& payload) override {
        shell_.emit_all("settings://changed", payload);
    }

private:
    platform::Shell& shell_;
    platform::Autostart& autostart_;
    bool profile_selected_;
};

}  // namespace orvane
