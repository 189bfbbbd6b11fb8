#pragma once
// The command registry: each feature registers the commands the pages may call, with their
// argument records; the shell's command handler looks them up here.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/async.hpp"
#include "core/json_value.hpp"
#include "platform/shell.hpp"

namespace orvane {

struct App;

// A command's arguments, decoded by their JSON keys with the pages' error texts:
// "invalid args `{key}` for command `{command}`: {reason}".
class CommandArgs {
public:
    // `payload_json` is the argument object as JSON text; `window` the label of the window whose
    // page called the command.
    CommandArgs(std::string_view command, std::string_view payload_json, std::string_view window = {});

    const std::string& window() const { return window_; }

    std::expected<bool, std::string> boolean(std::string_view key) const;
    std::expected<std::string, std::string> text(std::string_view key) const;
    std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;
    std::expected<std::uint32_t, std::string> u32(std::string_view key) const;
    std::expected<json::Value, std::string> value(std::string_view key) const;
    std::expected<std::optional<json::Value>, std::string> optional_value(std::string_view key) const;

    // One argument into `out`, read by the member's type.
    std::expected<void, std::string> read(std::string_view key, bool& out) const { return store(boolean(key), out); }
    std::expected<void, std::string> read(std::string_view key, std::string& out) const { return store(text(key), out); }
    std::expected<void, std::string> read(std::string_view key, std::optional<std::string>& out) const {
        return store(optional_text(key), out);
    }
    std::expected<void, std::string> read(std::string_view key, std::uint32_t& out) const { return store(u32(key), out); }
    std::expected<void, std::string> read(std::string_view key, json::Value& out) const { return store(value(key), out); }
    std::expected<void, std::string> read(std::string_view key, std::optional<json::Value>& out) const {
        return store(optional_value(key), out);
    }

private:
    template <class T>
    static std::expected<void, std::string> store(std::expected<T, std::string> got, T& out) {
        if (!got) return std::unexpected(std::move(got.error()));
        out = std::move(*got);
        return {};
    }
    // The value under `key`, nullptr when absent or null (optional: `required_type` empty), or the
    // error for a required key, naming the type it wants.
    std::expected<const json::Value*, std::string> lookup(std::string_view key, std::string_view required_type) const;
    std::string error(std::string_view key, std::string_view reason) const;

    std::string command_;
    std::string window_;
    std::optional<json::Value> payload_;
    std::string payload_error_;
};

// An argument of a command record: its JSON key and the member it fills.
template <class R, class M>
struct CommandArg {
    std::string_view key;
    M R::*member;
};
template <class R, class M>
constexpr CommandArg<R, M> arg(std::string_view key, M R::*member) {
    return {key, member};
}

// A command's argument record lists its arguments in `static constexpr auto command_args()`,
// returning a tuple of arg(...); they are read in that order and the first error is the answer.
template <class R>
concept CommandRecord = requires { R::command_args(); };

template <CommandRecord R>
std::expected<R, std::string> decode_args(const CommandArgs& args) {
    R out{};
    std::expected<void, std::string> result;
    std::apply(
        [&](const auto&... field) {
            ((result = result ? args.read(field.key, out.*(field.member)) : result), ...);
        },
        R::command_args());
    if (!result) return std::unexpected(std::move(result.error()));
    return out;
}

class CommandRegistry {
public:
    using Sync = std::function<platform::CommandResult(App&, const CommandArgs&)>;
    using Async = std::function<Task<platform::CommandResult>(App&, CommandArgs)>;

    // Set-up time. A name registered twice is a programming error.
    void add(std::string_view name, Sync body);
    void add_async(std::string_view name, Async body);

    // A command without arguments: body(App&).
    template <class F>
    void add_plain(std::string_view name, F body) {
        add(name, [body = std::move(body)](App& app, const CommandArgs&) { return body(app); });
    }
    // A command whose arguments decode into the record R: body(App&, R), or body(App&, R,
    // std::string_view window) for a body that needs to know which window's page called it.
    template <CommandRecord R, class F>
    void add_typed(std::string_view name, F body) {
        add(name, [body = std::move(body)](App& app, const CommandArgs& args) -> platform::CommandResult {
            auto decoded = decode_args<R>(args);
            if (!decoded) return std::unexpected(std::move(decoded.error()));
            if constexpr (std::is_invocable_v<const F&, App&, R, std::string_view>) {
                return body(app, std::move(*decoded), std::string_view(args.window()));
            } else {
                return body(app, std::move(*decoded));
            }
        });
    }

    // True when `request.command` is registered (then `reply` is called exactly once, now or from
    // the command's task); false leaves the answer to the shell ("Command {} not found").
    bool invoke(App& app, platform::CommandRequest request, platform::CommandReply reply) const;

    std::vector<std::string> names() const;

private:
    struct Entry {
        Sync sync;
        Async async;
    };
    std::map<std::string, Entry, std::less<>> commands_;
};

// app.commands.invoke(...).
bool invoke_handler(App& app, platform::CommandRequest request, platform::CommandReply reply);

// The JSON text of a string answer.
std::string json_string(std::string_view text);

// Answer of a command whose part is not built yet.
platform::CommandResult not_built(std::string_view what);

// The answer "null".
inline platform::CommandResult null_answer() { return std::string("null"); }

}  // namespace orvane
