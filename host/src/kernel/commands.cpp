/*
 * Turns a page's command request into one reply. invoke() finds the entry by name, wraps the JSON
 * payload in a CommandArgs and then either replies in place with a sync body's result or spawns a
 * task that replies once an async body finishes. Bodies pull their arguments through typed
 * getters, so a malformed payload shows up as an error string at the first read, not at
 * construction. Failures travel as the error side of the result, and an exception out of an async
 * body is turned into such an error too.
 */
#include "kernel/commands.hpp"

#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "core/log.hpp"
#include "core/panic.hpp"
#include "kernel/app.hpp"

namespace orvane {

std::string json_string(std::string_view text) {
    std::string out;
    json::append_string(out, text);
    return out;
}

platform::CommandResult not_built(std::string_view what) {
    return std::unexpected("Tính năng chưa sẵn sàng: " + std::string(what));
}

namespace {

// How a value that has the wrong type is named in an argument error.
std::string describe_found(const json::Value& v) {
    // The text follows the JSON kind: true gives "boolean `true`", and a string is quoted and
    // escaped by json_string(), so its content cannot blur into the rest of the message.
    switch (v.kind()) {
        case json::Kind::null: return "null";
        case json::Kind::boolean: return std::string("boolean `") + (*v.if_bool() ? "true" : "false") + "`";
        case json::Kind::number: {
            const json::Number& n = *v.if_number();
            std::string digits;
            // Unsigned is tried first and signed second, so -3 falls through to as_i64(). Only
            // numbers that fit neither are written as floating point, for example 1.5.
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

std::string mismatch(const json::Value& v, std::string_view expected) {
    return "invalid type: " + describe_found(v) + ", expected " + std::string(expected);
}

}  // namespace

// ---- arguments --------------------------------------------------------------------------------

CommandArgs::CommandArgs(std::string_view command, std::string_view payload_json, std::string_view window)
    : command_(command), window_(window) {
    // A command called without arguments may come with empty text, which is not valid JSON, so it
    // is read as an empty object.
    auto parsed = json::parse(payload_json.empty() ? std::string_view("{}") : payload_json);
    if (!parsed) {
        // A constructor has no result to return, so the reason is kept here while payload_ stays
        // empty. A payload of [1] thus makes each getter fail with this text under the key it was
        // asked for.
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

std::expected<const json::Value*, std::string> CommandArgs::lookup(std::string_view key,
                                                                   std::string_view required_type) const {
    if (!payload_) return std::unexpected(error(key, payload_error_));
    const json::Value* v = payload_->find(key);
    if (v && !v->is_null()) return v;
    // An empty required_type marks an optional key, so absent and null both end as nullptr. For a
    // required key the two differ: absent says "missing required key", null says "invalid type:
    // null, expected a string".
    if (required_type.empty()) return nullptr;
    if (!v) return std::unexpected(error(key, "command " + command_ + " missing required key " + std::string(key)));
    return std::unexpected(error(key, mismatch(*v, required_type)));
}

std::expected<bool, std::string> CommandArgs::boolean(std::string_view key) const {
    auto v = lookup(key, "a boolean");
    if (!v) return std::unexpected(v.error());
    // The first dereference cannot give nullptr, because lookup() with a required type returns
    // either a non-null value or an error.
    if (const bool* b = (*v)->if_bool()) return *b;
    return std::unexpected(error(key, mismatch(**v, "a boolean")));
}

std::expected<std::string, std::string> CommandArgs::text(std::string_view key) const {
    auto v = lookup(key, "a string");
    if (!v) return std::unexpected(v.error());
    if (const std::string* s = (*v)->if_string()) return *s;
    return std::unexpected(error(key, mismatch(**v, "a string")));
}

std::expected<std::optional<std::string>, std::string> CommandArgs::optional_text(std::string_view key) const {
    auto v = lookup(key, "");
    if (!v) return std::unexpected(v.error());
    // nullptr stands for absent or null and becomes an empty optional; a value of the wrong type
    // is still an error.
    if (!*v) return std::optional<std::string>();
    if (const std::string* s = (*v)->if_string()) return std::optional<std::string>(*s);
    return std::unexpected(error(key, mismatch(**v, "a string")));
}

std::expected<std::uint32_t, std::string> CommandArgs::u32(std::string_view key) const {
    auto v = lookup(key, "u32");
    if (!v) return std::unexpected(v.error());
    const json::Number* n = (*v)->if_number();
    // A wrong kind and a wrong range get different texts: 1.5 is an "invalid type", while
    // 4294967296 is an integer one past the largest u32 and is reported below as an "invalid
    // value".
    if (!n || !n->is_integer()) return std::unexpected(error(key, mismatch(**v, "u32")));
    if (auto u = n->as_u32()) return *u;
    return std::unexpected(error(key, "invalid value: " + describe_found(**v) + ", expected u32"));
}

std::expected<json::Value, std::string> CommandArgs::value(std::string_view key) const {
    // lookup() is bypassed because it treats null as missing. Here an explicit null is a
    // legitimate value and is returned as such; only an absent key fails.
    if (!payload_) return std::unexpected(error(key, payload_error_));
    const json::Value* v = payload_->find(key);
    if (!v) return std::unexpected(error(key, "command " + command_ + " missing required key " + std::string(key)));
    return *v;
}

std::expected<std::optional<json::Value>, std::string> CommandArgs::optional_value(std::string_view key) const {
    auto v = lookup(key, "");
    if (!v) return std::unexpected(v.error());
    if (!*v) return std::optional<json::Value>();
    return std::optional<json::Value>(**v);
}

// ---- the registry -----------------------------------------------------------------------------

void CommandRegistry::add(std::string_view name, Sync body) {
    // try_emplace leaves an existing entry untouched, so fresh tells a duplicate name apart before
    // any body is stored. An entry holds either sync or async, and invoke() picks the path by
    // which one is set.
    auto [it, fresh] = commands_.try_emplace(std::string(name));
    if (!fresh) panic("command registered twice: " + std::string(name));
    it->second.sync = std::move(body);
}

void CommandRegistry::add_async(std::string_view name, Async body) {
    auto [it, fresh] = commands_.try_emplace(std::string(name));
    if (!fresh) panic("command registered twice: " + std::string(name));
    it->second.async = std::move(body);
}

std::vector<std::string> CommandRegistry::names() const {
    std::vector<std::string> out;
    // The map is ordered by key, so the names come out sorted, not in registration order.
    for (const auto& [name, entry] : commands_) out.push_back(name);
    return out;
}

namespace {

platform::CommandResult internal_error(std::exception_ptr error) {
    Panic p = panic_from_exception(error);
    return std::unexpected("internal error: " + p.message().value_or("panic"));
}

// Both parameters are taken by value so that they live in the coroutine's frame for as long as the
// command runs.
Task<void> run_async(Task<platform::CommandResult> body, platform::CommandReply reply) {
    platform::CommandResult result;
    try {
        result = co_await std::move(body);
    } catch (...) {
        result = internal_error(std::current_exception());
    }
    // Outside the try block, so an exception thrown by the reply itself cannot lead to a second
    // reply.
    reply(std::move(result));
}

}  // namespace

bool CommandRegistry::invoke(App& app, platform::CommandRequest request, platform::CommandReply reply) const {
    auto found = commands_.find(request.command);
    if (found == commands_.end()) return false;
    const std::string& name = found->first;
    CommandArgs args(name, request.args_json, request.window_label);
    if (found->second.sync) {
        reply(found->second.sync(app, args));
    } else {
        // The body is called here, on the thread that received the command: a coroutine only
        // makes its frame, while a body with a first step of its own (a save's turn) takes it in
        // the order the commands arrived.
        std::optional<Task<platform::CommandResult>> body;
        // A body that is not a coroutine can throw before it has returned a task, when run_async()
        // is not there yet to catch it.
        try {
            body.emplace(found->second.async(app, std::move(args)));
        } catch (...) {
            reply(internal_error(std::current_exception()));
            return true;
        }
        // reply is moved only now, since the catch above still needs it.
        auto task = run_async(std::move(*body), std::move(reply));
        app.runtime.spawn(std::move(task), name);
    }
    return true;
}

bool invoke_handler(App& app, platform::CommandRequest request, platform::CommandReply reply) {
    return app.commands.invoke(app, std::move(request), std::move(reply));
}

}  // namespace orvane
