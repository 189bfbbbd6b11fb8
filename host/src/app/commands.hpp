#pragma once
// The command dispatcher: the pages' 25 commands, their arguments and their answers.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "core/json_value.hpp"
#include "platform/shell.hpp"

namespace orvane {

// A command's arguments, decoded by their JSON keys with the pages' error texts:
// "invalid args `{key}` for command `{command}`: {reason}".
class CommandArgs {
public:
    // `payload_json` is the argument object as JSON text.
    CommandArgs(std::string_view command, std::string_view payload_json);

    std::expected<bool, std::string> boolean(std::string_view key) const;
    std::expected<std::string, std::string> text(std::string_view key) const;
    std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;
    std::expected<std::uint32_t, std::string> u32(std::string_view key) const;
    std::expected<json::Value, std::string> value(std::string_view key) const;
    std::expected<std::optional<json::Value>, std::string> optional_value(std::string_view key) const;

private:
    // The value under `key`, nullptr when absent or null (optional: `required_type` empty), or the
    // error for a required key, naming the type it wants.
    std::expected<const json::Value*, std::string> lookup(std::string_view key, std::string_view required_type) const;
    std::string error(std::string_view key, std::string_view reason) const;

    std::string command_;
    std::optional<json::Value> payload_;
    std::string payload_error_;
};

// True when `name` is one of the 25 commands (then `reply` is called exactly once, now or from
// the command's task); false leaves the answer to the shell ("Command {} not found").
bool invoke_handler(App& app, platform::CommandRequest request, platform::CommandReply reply);

// The names of the 25 commands, in the dispatcher's order.
std::vector<std::string_view> command_names();

// open_url's check: an absolute http or https URL, given exactly as it will be opened.
bool is_openable_url(std::string_view text);

}  // namespace orvane
