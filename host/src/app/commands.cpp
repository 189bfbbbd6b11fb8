/*
 * Routes a page's command by name to a handler in a fixed table and passes the handler's JSON
 * text, or its error text, to the reply. invoke_handler finds the table row, wraps the payload in
 * CommandArgs, then either runs a synchronous handler on the spot or spawns run_async on the
 * runtime for a task. Handlers fetch arguments by key, and each getter yields the value or a
 * finished error text that the handler returns unchanged. Several overlay handlers only set
 * process-wide flags or switch modes, and answer null.
 */
#include "app/commands.hpp"

#include <array>
#include <charconv>

#include "app/flags.hpp"
#include "app/overlay_modes.hpp"
#include "auth/dino_assets.hpp"
#include "auth/proxy.hpp"
#include "auth/server_status.hpp"
#include "auth/service_urls.hpp"
#include "auth/session.hpp"
#include "auth/session_upkeep.hpp"
#include "auth/sign_in.hpp"
#include "auth/updates.hpp"
#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "core/log.hpp"
#include "core/time.hpp"
#include "core/url.hpp"
#include "live/session.hpp"
#include "report/gate.hpp"
#include "report/send_log.hpp"

namespace orvane {

namespace {

using platform::CommandResult;

// A successful answer is itself JSON text, so a command with nothing to report still has to spell
// out null; an empty string would not be valid JSON.
constexpr std::string_view kNull = "null";

// Plain text has to go through here before it can be an answer, since the reply is read as JSON
// and needs the quotes and escapes.
std::string json_string(std::string_view text) {
    std::string out;
    json::append_string(out, text);
    return out;
}

// How a value that has the wrong type is named in an argument error.
std::string describe_found(const json::Value& v) {
    switch (v.kind()) {
        case json::Kind::null: return "null";
        case json::Kind::boolean: return std::string("boolean `") + (*v.if_bool() ? "true" : "false") + "`";
        case json::Kind::number: {
            const json::Number& n = *v.if_number();
            std::string digits;
            // Unsigned is tried first, then signed, and what neither accepts is written as a
            // float: 5 and -3 are both named as integers, 2.5 as floating point.
            if (auto u = n.as_u64()) return "integer `" + std::to_string(*u) + "`";
            if (auto i = n.as_i64()) return "integer `" + std::to_string(*i) + "`";
            json::append_f64(digits, n.to_f64());
            return "floating point `" + digits + "`";
        }
        case json::Kind::string: return "string " + json_string(*v.if_string());
        case json::Kind::array: return "sequence";
        case json::Kind::object: return "map";
    }
    return "value";
}

// Gives only the reason part, such as "invalid type: integer `5`, expected a boolean";
// CommandArgs::error puts the key and command in front.
std::string mismatch(const json::Value& v, std::string_view expected) {
    return "invalid type: " + describe_found(v) + ", expected " + std::string(expected);
}

}  // namespace

// ---- arguments --------------------------------------------------------------------------------

CommandArgs::CommandArgs(std::string_view command, std::string_view payload_json) : command_(command) {
    // An empty payload counts as an empty object, so a command without arguments needs none sent.
    // A bad payload is not reported here: payload_ stays empty, the reason waits in
    // payload_error_, and the first getter called returns it. A command that reads no arguments
    // therefore still runs.
    auto parsed = json::parse(payload_json.empty() ? std::string_view("{}") : payload_json);
    if (!parsed) {
        payload_error_ = "the arguments are not JSON: " + parsed.error().describe();
    } else if (!parsed->if_object()) {
        payload_error_ = "the arguments are not a JSON object";
    } else {
        payload_ = std::move(*parsed);
    }
}

std::string CommandArgs::error(std::string_view key, std::string_view reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason);
}

// The pointer leads into payload_, so it must not outlive this object. With a non-empty
// required_type a successful result is never nullptr, which is why the getters for required keys
// dereference it without a test.
std::expected<const json::Value*, std::string> CommandArgs::lookup(std::string_view key,
                                                                   std::string_view required_type) const {
    if (!payload_) return std::unexpected(error(key, payload_error_));
    const json::Value* v = payload_->find(key);
    if (v && !v->is_null()) return v;
    if (required_type.empty()) return nullptr;
    // For set_overlay_edit without its key this gives "invalid args `on` for command
    // `set_overlay_edit`: command set_overlay_edit missing required key on".
    if (!v) return std::unexpected(error(key, "command " + command_ + " missing required key " + std::string(key)));
    // Only an explicit null gets here, and it is reported as a wrong type ("invalid type: null,
    // expected a boolean") rather than as a missing key.
    return std::unexpected(error(key, mismatch(*v, required_type)));
}

// Nothing is converted: the number 1 or the string "true" is a type error.
std::expected<bool, std::string> CommandArgs::boolean(std::string_view key) const {
    auto v = lookup(key, "a boolean");
    if (!v) return std::unexpected(v.error());
    if (const bool* b = (*v)->if_bool()) return *b;
    return std::unexpected(error(key, mismatch(**v, "a boolean")));
}

std::expected<std::string, std::string> CommandArgs::text(std::string_view key) const {
    auto v = lookup(key, "a string");
    if (!v) return std::unexpected(v.error());
    if (const std::string* s = (*v)->if_string()) return *s;
    return std::unexpected(error(key, mismatch(**v, "a string")));
}

// Absent and null both give an empty optional, but a present value of another type is still an
// error. An empty string counts as present.
std::expected<std::optional<std::string>, std::string> CommandArgs::optional_text(std::string_view key) const {
    auto v = lookup(key, "");
    if (!v) return std::unexpected(v.error());
    if (!*v) return std::optional<std::string>();
    if (const std::string* s = (*v)->if_string()) return std::optional<std::string>(*s);
    return std::unexpected(error(key, mismatch(**v, "a string")));
}

std::expected<std::uint32_t, std::string> CommandArgs::u32(std::string_view key) const {
    auto v = lookup(key, "u32");
    if (!v) return std::unexpected(v.error());
    const json::Number* n = (*v)->if_number();
    // Two kinds of failure are told apart: a string or 2.5 is an "invalid type", while an integer
    // outside the range, such as -1 or 4294967296, passes this test and becomes an "invalid value"
    // below.
    if (!n || !n->is_integer()) return std::unexpected(error(key, mismatch(**v, "u32")));
    if (auto u = n->as_u32()) return *u;
    return std::unexpected(error(key, "invalid value: " + describe_found(**v) + ", expected u32"));
}

// Does not use lookup, because here an explicit null is a legitimate value and only an absent key
// fails. The result is a copy, independent of this object.
std::expected<json::Value, std::string> CommandArgs::value(std::string_view key) const {
    if (!payload_) return std::unexpected(error(key, payload_error_));
    const json::Value* v = payload_->find(key);
    if (!v) return std::unexpected(error(key, "command " + command_ + " missing required key " + std::string(key)));
    return *v;
}

// Unlike value(), this folds null into "absent", so the caller cannot tell the two apart.
std::expected<std::optional<json::Value>, std::string> CommandArgs::optional_value(std::string_view key) const {
    auto v = lookup(key, "");
    if (!v) return std::unexpected(v.error());
    if (!*v) return std::optional<json::Value>();
    return std::optional<json::Value>(**v);
}

// ---- the host's own commands -------------------------------------------------------------------

bool is_openable_url(std::string_view text) {
    // The parser would strip these silently; the text we check must be the text we open.
    for (unsigned char c : text) {
        // The loop variable is unsigned so that UTF-8 bytes from 0x80 up compare as large numbers;
        // as a signed char they would be negative and be refused as control characters.
        if (c < 0x20 || c == 0x7f) return false;
    }
    // A space is 0x20 and passes the loop above, so the ends are tested separately. The empty test
    // must come first, since front() and back() are undefined on an empty string.
    if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
    auto url = parse_url(text);
    return url && (url->scheme == "http" || url->scheme == "https");
}

namespace {

using Sync = CommandResult (*)(App&, const CommandArgs&);
using Async = Task<CommandResult> (*)(App&, CommandArgs);

CommandResult not_built(std::string_view what) {
    return std::unexpected("Tính năng chưa sẵn sàng: " + std::string(what));
}

CommandResult cmd_open_url(App& app, const CommandArgs& args) {
    auto url = args.text("url");
    if (!url) return std::unexpected(url.error());
    if (!is_openable_url(*url)) return std::unexpected(std::string("Liên kết không hợp lệ"));
    auto opened = app.url_opener.open(*url);
    if (!opened) return std::unexpected(opened.error());
    return std::string(kNull);
}

CommandResult cmd_overlay_pong(App&, const CommandArgs&) {
    LAST_OVERLAY_PONG_MS.store(now_unix_ms());
    return std::string(kNull);
}

CommandResult cmd_elevated_notice(App&, const CommandArgs&) {
    return std::string(elevated_notice_due() ? "true" : "false");
}

CommandResult cmd_dismiss_elevated_notice(App& app, const CommandArgs&) {
    // The flag is set before the event goes out, so whoever reacts to the event already finds the
    // notice dismissed.
    ELEVATED_NOTICE_DISMISSED.store(true);
    app.emit_all("game://elevated", "false");
    return std::string(kNull);
}

CommandResult cmd_set_overlay_edit(App& app, const CommandArgs& args) {
    auto on = args.boolean("on");
    if (!on) return std::unexpected(on.error());
    set_edit_mode(app, *on);
    return std::string(kNull);
}

CommandResult cmd_set_overlay_menu(App& app, const CommandArgs& args) {
    auto on = args.boolean("on");
    if (!on) return std::unexpected(on.error());
    set_overlay_mode(app, OverlayMode::menu, *on, true);
    // Takes no mode argument, so it has to follow the mode change rather than precede it.
    sync_escape_shortcut(app);
    return std::string(kNull);
}

CommandResult cmd_set_overlay_bigmap(App& app, const CommandArgs& args) {
    auto on = args.boolean("on");
    if (!on) return std::unexpected(on.error());
    // While the overlay is hidden the request is dropped, for on and off alike, and the page still
    // gets the normal null answer. The menu command has no such condition.
    if (OVERLAY_VISIBLE.load()) {
        set_overlay_mode(app, OverlayMode::bigmap, *on, true);
        sync_escape_shortcut(app);
    }
    return std::string(kNull);
}

CommandResult cmd_set_overlay_typing(App&, const CommandArgs& args) {
    auto on = args.boolean("on");
    if (!on) return std::unexpected(on.error());
    OVERLAY_TYPING.store(*on);
    return std::string(kNull);
}

CommandResult cmd_report_error(App& app, const CommandArgs& args) {
    auto kind = args.text("kind");
    if (!kind) return std::unexpected(kind.error());
    auto message = args.text("message");
    if (!message) return std::unexpected(message.error());
    auto stack = args.optional_text("stack");
    if (!stack) return std::unexpected(stack.error());
    auto context = args.optional_value("context");
    if (!context) return std::unexpected(context.error());
    // Any kind other than "hang" is filed as "error"; an unknown kind is not refused.
    record_report(app, *kind == "hang" ? "hang" : "error", std::move(*message), std::move(*stack),
                  std::move(*context), std::nullopt);
    return std::string(kNull);
}

CommandResult cmd_live_status(App&, const CommandArgs&) { return json_string(LIVE_STATUS.get()); }

// Commands whose subsystems come later answer a clear error until then.
CommandResult cmd_web_base(App& app, const CommandArgs&) { return json_string(web_base_url(app.state.api_base)); }
CommandResult cmd_auth_status(App& app, const CommandArgs&) { return auth_status_json(auth_snapshot(app.state)); }
CommandResult cmd_get_settings(App& app, const CommandArgs&) { return get_settings(app.state.settings); }
CommandResult cmd_default_settings(App&, const CommandArgs&) { return default_settings(); }
CommandResult cmd_save_settings(App& app, const CommandArgs& args) {
    // Only a missing key fails here; an explicit null is passed on to save_settings.
    auto value = args.value("settings");
    if (!value) return std::unexpected(value.error());
    return save_settings(app.settings_store, *value, app.settings_effects);
}

// The text is taken by value so that the coroutine's frame owns it; a view could dangle once the
// caller's temporary is gone.
Task<CommandResult> async_not_built(App&, CommandArgs, std::string what) { co_return not_built(what); }
Task<CommandResult> cmd_login(App& app, CommandArgs) {
    auto signing_in = login(app);
    co_return co_await std::move(signing_in);
}
Task<CommandResult> cmd_logout(App& app, CommandArgs) {
    auto signing_out = logout(app);
    co_return co_await std::move(signing_out);
}
Task<CommandResult> cmd_async_voice(App& app, CommandArgs args) {
    return async_not_built(app, std::move(args), "thoại");
}

// Exactly one of the two handlers is set in each row. invoke_handler tests sync and otherwise
// calls async without a null test, so a row with neither would call a null pointer.
struct Command {
    std::string_view name;
    Sync sync = nullptr;
    Async async = nullptr;
};

// The size is written out: an extra row does not compile, but a missing one leaves an entry with
// an empty name, which command_names would list. Lookup does not depend on the order of the rows.
constexpr std::array<Command, 25> kCommands{{
    {"login", nullptr, cmd_login},
    {"logout", nullptr, cmd_logout},
    {"garage", nullptr, garage_command},
    {"web_base", cmd_web_base, nullptr},
    {"open_url", cmd_open_url, nullptr},
    {"send_log", nullptr, send_log_command},
    {"dino_asset", nullptr, dino_asset_command},
    {"auth_status", cmd_auth_status, nullptr},
    {"live_status", cmd_live_status, nullptr},
    {"get_settings", cmd_get_settings, nullptr},
    {"recent_kills", nullptr, recent_kills_command},
    {"check_update", nullptr, check_update_command},
    {"report_error", cmd_report_error, nullptr},
    {"overlay_pong", cmd_overlay_pong, nullptr},
    {"save_settings", cmd_save_settings, nullptr},
    {"server_status", nullptr, server_status_command},
    {"audio_devices", nullptr, cmd_async_voice},
    {"install_update", nullptr, install_update_command},
    {"elevated_notice", cmd_elevated_notice, nullptr},
    {"default_settings", cmd_default_settings, nullptr},
    {"set_overlay_edit", cmd_set_overlay_edit, nullptr},
    {"set_overlay_menu", cmd_set_overlay_menu, nullptr},
    {"set_overlay_bigmap", cmd_set_overlay_bigmap, nullptr},
    {"set_overlay_typing", cmd_set_overlay_typing, nullptr},
    {"dismiss_elevated_notice", cmd_dismiss_elevated_notice, nullptr},
}};

const Command* find_command(std::string_view name) {
    // The bounds are the lengths of the shortest and longest names, "login" (5) and
    // "dismiss_elevated_notice" (23). A new name outside them is never found until they are
    // widened.
    if (name.size() < 5 || name.size() > 23) return nullptr;
    for (const auto& c : kCommands) {
        if (c.name.size() == name.size() && c.name == name) return &c;
    }
    return nullptr;
}

// The arguments and the reply are taken by value because the task can outlive invoke_handler's
// call; app is a reference and must outlive the task.
Task<void> run_async(App& app, Async body, CommandArgs args, platform::CommandReply reply) {
    CommandResult result;
    try {
        // The handler is called inside the try as well as awaited there, so an exception thrown
        // before it returns its task also becomes an error answer.
        auto task = body(app, std::move(args));
        result = co_await std::move(task);
    } catch (...) {
        Panic p = panic_from_exception(std::current_exception());
        result = std::unexpected("internal error: " + p.message().value_or("panic"));
    }
    // Kept outside the try: if the reply itself threw inside it, the catch would lead to a second
    // reply.
    reply(std::move(result));
}

}  // namespace

std::vector<std::string_view> command_names() {
    std::vector<std::string_view> names;
    for (const auto& c : kCommands) names.push_back(c.name);
    return names;
}

bool invoke_handler(App& app, platform::CommandRequest request, platform::CommandReply reply) {
    const Command* command = find_command(request.command);
    // Returns before the reply is touched, so the shell can still answer an unknown command.
    if (!command) return false;
    CommandArgs args(command->name, request.args_json);
    if (command->sync) {
        reply(command->sync(app, args));
    } else {
        auto task = run_async(app, command->async, std::move(args), std::move(reply));
        app.runtime.spawn(std::move(task), std::string(command->name));
    }
    return true;
}

}  // namespace orvane
