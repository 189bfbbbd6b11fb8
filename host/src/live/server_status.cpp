#include "live/server_status.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "auth/proxy.hpp"
#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "core/utf8.hpp"
#include "live/message_codec.hpp"

namespace orvane {

namespace {

// The array's elements may be any values: one too deep for a live message is skipped like any
// other that does not read as one, rather than failing the whole reply.
constexpr json::ReadOptions kKillsRead{.max_depth = json::max_depth_ceiling,
                                       .max_elements = answer_limit::api.elements,
                                       .max_string_bytes = answer_limit::api.string_bytes};

// The message as the pages receive it, when it reads as a live message of kind `type`.
std::optional<json::Value> as_live_message(std::string_view text, std::string_view type) {
    auto message = parse_live_message(text);
    if (!message) return std::nullopt;
    auto value = live_message_to_value(*message);
    if (!value) return std::nullopt;
    const json::Value* kind = value->find("type");
    if (!kind || !kind->if_string() || *kind->if_string() != type) return std::nullopt;
    return std::move(*value);
}

}  // namespace

Task<std::expected<HttpResponse, std::string>> get_checked(App& app, std::string url, AnswerLimit limit) {
    HttpRequest request;
    request.url = std::move(url);
    request.max_body = limit.bytes;
    auto sending = app.service.http->send(app.runtime, std::move(request));
    auto reply = co_await std::move(sending);
    // The status is judged before the body: a failure while the body is read (cut short, past
    // its limit) after a status outside 2xx is that status's error.
    // A redirect elsewhere is no reply at all, whatever its own status.
    const long status = reply ? reply->status
                        : reply.error().kind == HttpError::Kind::foreign_origin ? 0 : reply.error().status;
    if (status != 0 && (status < 200 || status > 299)) co_return std::unexpected(fmt::format("Máy chủ lỗi ({}).", status));
    if (!reply) co_return std::unexpected(std::string(kConnectionFailed));
    co_return std::move(*reply);
}

std::uint32_t clamp_kill_count(std::uint32_t n) { return std::clamp<std::uint32_t>(n, 1, 500); }

std::string server_status_from_body(std::string_view body) {
    auto message = as_live_message(decode_utf8_lossy(body), "server");
    return message ? json::to_text(*message) : std::string("null");
}

std::expected<std::string, std::string> recent_kills_from_body(std::string_view body) {
    auto parsed = json::parse(body, kKillsRead);
    if (!parsed || !parsed->if_array()) return std::unexpected(std::string(kConnectionFailed));
    std::string out;
    json::Writer writer(out);
    writer.begin_array();
    for (const json::Value& element : *parsed->if_array()) {
        if (auto kill = as_live_message(json::to_text(element), "kill")) writer.value(*kill);
    }
    writer.end_array();
    return out;
}

Task<platform::CommandResult> server_status_command(App& app, CommandArgs) {
    auto fetching = get_checked(app, app.service.api_base + "/api/server", answer_limit::record);
    auto reply = co_await std::move(fetching);
    if (!reply) co_return std::unexpected(std::move(reply.error()));
    co_return server_status_from_body(reply->body);
}

Task<platform::CommandResult> recent_kills_command(App& app, CommandArgs args) {
    auto n = args.u32("n");
    if (!n) co_return std::unexpected(n.error());
    std::string url = app.service.api_base + "/api/kills?n=" + std::to_string(clamp_kill_count(*n));
    auto fetching = get_checked(app, std::move(url), answer_limit::api);
    auto reply = co_await std::move(fetching);
    if (!reply) co_return std::unexpected(std::move(reply.error()));
    co_return recent_kills_from_body(reply->body);
}

}  // namespace orvane
