#include "config/commands.hpp"

#include "auth/state.hpp"
#include "kernel/app.hpp"

namespace orvane {

namespace {

struct SaveSettingsArgs {
    json::Value settings;
    static constexpr auto command_args() { return std::tuple{arg("settings", &SaveSettingsArgs::settings)}; }
};

Task<platform::CommandResult> answer_now(platform::CommandResult result) { co_return result; }

// The file's fsync and rename run on the blocking pool; the ticket keeps the saves in the order
// the pages sent them, and the effects follow each save in their order on that thread.
Task<platform::CommandResult> save_off_main_thread(App& app, SettingsStore& store, SettingsEffects& effects,
                                                   json::Value value, SettingsStore::Ticket ticket) {
    auto saving = app.runtime.blocking(
        [&store, &effects, value = std::move(value), ticket = std::make_shared<SettingsStore::Ticket>(std::move(ticket))] {
            return store.save(std::move(*ticket), value, effects);
        });
    co_return co_await std::move(saving);
}

}  // namespace

void register_settings_commands(CommandRegistry& commands, SettingsStore& store, SettingsEffects& effects) {
    commands.add_plain("get_settings", [](App& app) -> platform::CommandResult { return get_settings(app.state.settings); });
    commands.add_plain("default_settings", [](App&) -> platform::CommandResult { return default_settings(); });
    commands.add_async("save_settings", [&store, &effects](App& app, CommandArgs args) {
        auto decoded = decode_args<SaveSettingsArgs>(args);
        if (!decoded) return answer_now(std::unexpected(std::move(decoded.error())));
        return save_off_main_thread(app, store, effects, std::move(decoded->settings), store.take_ticket());
    });
}

}  // namespace orvane
