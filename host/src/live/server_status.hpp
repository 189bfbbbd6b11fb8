#pragma once
// Public data of the game server, read without signing in: its status and the latest kills,
// handed back in the live feed's JSON form.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "kernel/app.hpp"
#include "kernel/commands.hpp"
#include "core/async.hpp"
#include "core/http.hpp"

namespace orvane {

// GET without a token, its answer within `limit`. Errors: "Máy chủ lỗi ({status})." for a status
// outside 200..299, else "Lỗi kết nối, hãy thử lại." when no whole reply came (past the limit
// too).
Task<std::expected<HttpResponse, std::string>> get_checked(App& app, std::string url, AnswerLimit limit);

// The number of kills asked of the service: `n` clamped to 1..500.
std::uint32_t clamp_kill_count(std::uint32_t n);

// A status reply's body -> JSON text of the "server" message, or "null" for anything else.
std::string server_status_from_body(std::string_view body);

// A kills reply's body -> JSON text of the array of its "kill" messages, in order; an error
// ("Lỗi kết nối, hãy thử lại.") when the body is not one JSON array.
std::expected<std::string, std::string> recent_kills_from_body(std::string_view body);

Task<platform::CommandResult> server_status_command(App& app, CommandArgs args);
// Argument `n` (u32).
Task<platform::CommandResult> recent_kills_command(App& app, CommandArgs args);

}  // namespace orvane
