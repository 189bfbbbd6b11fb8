#pragma once
// The player's log report: a note, the diagnostics snapshot and the tail of the program's log,
// uploaded at once. The answer is the report's id, or the upload's reason as the error. Never
// gated and never queued.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/json_value.hpp"

namespace orvane {

struct App;
class CommandArgs;

inline constexpr std::string_view kBlankNoteMessage = "Người chơi gửi log";

Task<std::expected<std::string, std::string>> send_log_report(App& app, std::string note,
                                                              std::optional<json::Value> context);

// The `send_log` command: arguments `note` (text) and `context` (any JSON, optional).
Task<std::expected<std::string, std::string>> send_log_command(App& app, CommandArgs args);

}  // namespace orvane
