#pragma once
// What a successful settings save tells the pages.
#include "config/settings_store.hpp"
#include "platform/shell.hpp"

namespace orvane {

class AppSettingsEffects final : public SettingsEffects {
public:
    explicit AppSettingsEffects(platform::Shell& shell) : shell_(shell) {}

    void emit_settings_changed(const std::string& payload) override {
        shell_.emit_all("settings://changed", payload);
    }

private:
    platform::Shell& shell_;
};

}  // namespace orvane
