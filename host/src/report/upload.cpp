#include "report/upload.hpp"

#include <map>

#include "core/guarded.hpp"
#include "core/http.hpp"
#include "core/json_reader.hpp"
#include "kernel/app.hpp"

namespace orvane {

namespace {

// The service's id as text: a string as it is, an integer in decimal, anything else empty.
std::string id_text(const json::Value* id) {
    if (!id) return {};
    if (const std::string* s = id->if_string()) return *s;
    if (const json::Number* n = id->if_number()) {
        if (auto i = n->as_i64()) return std::to_string(*i);
    }
    return {};
}

}  // namespace

UploadOutcome upload_outcome(long status, std::string_view body) {
    auto parsed = json::parse(body, answer_limit::record.read_options());
    json::Value value = parsed ? std::move(*parsed) : json::Value();
    if (status >= 200 && status <= 299) {
        // The service answers {"id":…}; a portal or a proxy in the way answers its own page, and
        // the report must then wait for the service itself.
        if (value.if_object() || (status == 204 && body.empty()))
            return {UploadOutcome::Kind::sent, id_text(value.find("id"))};
        return {UploadOutcome::Kind::retry_later, std::string(kUploadStrangeAnswer)};
    }
    if (status == 429) return {UploadOutcome::Kind::retry_later, std::string(kUploadTooMany)};
    if (status < 400 || status > 499) return {UploadOutcome::Kind::retry_later, std::string(kUploadServerError)};
    const json::Value* error = value.find("error");
    if (error && error->if_string()) return {UploadOutcome::Kind::refused, *error->if_string()};
    return {UploadOutcome::Kind::refused, std::string(kUploadRefused)};
}

namespace {

// Until when each service (by API base) asked not to be sent reports.
Guarded<std::map<std::string, std::chrono::steady_clock::time_point>> held_back;

bool holding_back(const std::string& api_base, std::chrono::steady_clock::time_point now) {
    return held_back.with_lock([&](auto& until) {
        auto it = until.find(api_base);
        if (it == until.end()) return false;
        if (now < it->second) return true;
        until.erase(it);
        return false;
    });
}

void hold_back(App& app, const HttpResponse& reply) {
    if (reply.status != 429 && reply.status != 503) return;
    auto wait = retry_after(reply, app.clock->wall_now());
    if (!wait || *wait <= std::chrono::seconds(0)) return;
    const auto until = app.clock->steady_now() + std::min(*wait, kUploadRetryAfterCap);
    held_back.with_lock([&](auto& map) { map[app.service.api_base] = until; });
}

}  // namespace

Task<UploadOutcome> upload_report(App& app, const ClientReport& report) {
    if (holding_back(app.service.api_base, app.clock->steady_now()))
        co_return UploadOutcome{UploadOutcome::Kind::retry_later, std::string(kUploadTooMany)};
    std::optional<std::string> token = app.session.token();
    HttpRequest request;
    request.method = "POST";
    request.url = app.service.api_base + "/api/client/report";
    request.max_body = answer_limit::record.bytes;
    request.headers.emplace_back("Content-Type", "application/json");
    std::string body;
    if (!write_client_report_json(report, body)) co_return UploadOutcome{UploadOutcome::Kind::retry_later,
                                                                         std::string(kUploadNoConnection)};
    request.body = std::move(body);
    if (token) set_bearer(request, *token);

    auto sending = app.service.http->send(app.runtime, std::move(request));
    auto reply = co_await std::move(sending);
    if (!reply) co_return UploadOutcome{UploadOutcome::Kind::retry_later, std::string(kUploadNoConnection)};
    hold_back(app, *reply);
    co_return upload_outcome(reply->status, reply->body);
}

}  // namespace orvane
