/*
 * Binds the account command names to their handlers: most are tasks that run asynchronously, while
 * web_base and auth_status are plain functions that build their answer from the App when called.
 */
#include "auth/commands.hpp"

#include "auth/dino_assets.hpp"
#include "auth/proxy.hpp"
#include "auth/service_urls.hpp"
#include "auth/session.hpp"
#include "auth/session_upkeep.hpp"
#include "auth/sign_in.hpp"
#include "auth/updates.hpp"
#include "kernel/app.hpp"

namespace orvane {

namespace {

// Not a coroutine: login() notes where the session stands as the command arrives.
Task<platform::CommandResult> login_command(App& app, CommandArgs) { return login(app); }

// The result of logout() becomes the command's result unchanged.
Task<platform::CommandResult> logout_command(App& app, CommandArgs) {
    auto signing_out = logout(app);
    co_return co_await std::move(signing_out);
}

}  // namespace

void register_auth_commands(CommandRegistry& commands) {
    commands.add_async("login", login_command);
    commands.add_async("logout", logout_command);
    commands.add_async("garage", garage_command);
    commands.add_async("dino_asset", dino_asset_command);
    commands.add_async("check_update", check_update_command);
    commands.add_async("install_update", install_update_command);
    // The base is read from app.service at each call, so the answer follows its current value, and
    // it is sent as a JSON string.
    commands.add_plain("web_base",
                       [](App& app) -> platform::CommandResult { return json_string(web_base_url(app.service.api_base)); });
    commands.add_plain("auth_status",
                       [](App& app) -> platform::CommandResult { return auth_status_json(auth_snapshot(app)); });
}

}  // namespace orvane
