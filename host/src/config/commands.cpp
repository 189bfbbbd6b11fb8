#include "config/commands.hpp"

#include "kernel/app.hpp"

namespace orvane {

namespace {

struct SaveSettingsArgs {
    json::Value settings;
    // The record the page's edits were made on (what it last got from the host). Given, only the
    // fields the page changed since go onto the stored record, so a save from the other window
    // that came in between is not undone.
    std::optional<json::Value> based_on;
    static constexpr auto command_args() {
        return std::tuple{arg("settings", &SaveSettingsArgs::settings), arg("basedOn", &SaveSettingsArgs::based_on)};
    }
};

Task<platform::CommandResult> answer_now(platform::CommandResult result) { co_return result; }

// The file's fsync and rename run on the blocking pool; the ticket keeps the saves in the order
// the pages sent them, and the effects follow each save in their order on that thread.
Task<platform::CommandResult> save_off_main_thread(App& app, SettingsStore& store, SettingsEffects& effects,
                                                   json::Value value, std::optional<json::Value> based_on,
                                                   SettingsStore::Ticket ticket) {
    auto saving = app.runtime.blocking([&store, &effects, value = std::move(value), based_on = std::move(based_on),
                                        ticket = std::make_shared<SettingsStore::Ticket>(std::move(ticket))] {
        return store.save(std::move(*ticket), value, effects, based_on ? &*based_on : nullptr);
    });
    co_return co_await std::move(saving);
}

}  // namespace

void register_settings_commands(CommandRegistry& commands, SettingsStore& store, SettingsEffects& effects) {
    commands.add_plain("get_settings", [&store](App&) -> platform::CommandResult {
        return get_settings(store.settings().current);
    });
    commands.add_plain("default_settings", [](App&) -> platform::CommandResult { return default_settings(); });
    commands.add_async("save_settings", [&store, &effects](App& app, CommandArgs args) {
        auto decoded = decode_args<SaveSettingsArgs>(args);
        if (!decoded) return answer_now(std::unexpected(std::move(decoded.error())));
        return save_off_main_thread(app, store, effects, std::move(decoded->settings), std::move(decoded->based_on),
                                    store.take_ticket());
    });
}

}  // namespace orvane
