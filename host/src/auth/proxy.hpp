#pragma once
// The pages' way to the web service's JSON API: one allow-list of method and path pairs, sent
// with the signed-in player's app token, which never reaches the pages.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/app.hpp"
#include "kernel/commands.hpp"
#include "core/async.hpp"
#include "core/http.hpp"
#include "core/json_value.hpp"

namespace orvane {

inline constexpr std::string_view kBadPath = "Đường dẫn không hợp lệ";
inline constexpr std::string_view kConnectionFailed = "Lỗi kết nối, hãy thử lại.";

// The reply handed to the page: any status, and the body parsed as JSON (null when it is empty or
// not JSON, and when nobody is signed in).
struct ProxyReply {
    std::uint16_t status = 0;
    json::Value body;
};

// {"status":…,"body":…}, compact, the body's members in the order the service sent them.
std::string proxy_reply_json(const ProxyReply& reply);

// 1 to 64 bytes, each an ASCII letter or digit, "-" or "_": the web service's ids.
bool is_id_segment(std::string_view text);

// Whether `needle` occurs in `haystack` as a contiguous, case-sensitive substring.
bool contains_text(std::string_view needle, std::string_view haystack);

// Whether the pages may send `method` (upper case) to `path` (with its query). The path must
// begin with exactly one "/": without it the text would run on into the host part of the URL.
bool proxy_path_allowed(std::string_view method, std::string_view path);

// The reply's body as JSON; an error when it is not one whole JSON document.
std::expected<json::Value, json::Error> read_json_body(const HttpResponse& reply,
                                                       const json::ReadOptions& options = {});

// Sends one allowed request for the pages. Errors: kBadPath (refused before the token is read or
// anything is sent) and kConnectionFailed (no whole reply: a body cut short or past
// answer_limit::api is no answer, rather than a status with an empty body). Signed out:
// {401, null}, nothing sent.
Task<std::expected<ProxyReply, std::string>> proxy_request(App& app, std::string method, std::string path,
                                                           std::optional<json::Value> body);

// The `garage` command: arguments `method`, `path`, `body` (optional).
Task<platform::CommandResult> garage_command(App& app, CommandArgs args);

}  // namespace orvane
