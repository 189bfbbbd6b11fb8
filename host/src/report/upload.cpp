/*
 * Posts one report and sorts the result into sent, refused or retry later. The request carries the
 * record's JSON and, if the session has one, a token. Whatever status arrives goes through one
 * classifier, even when the body was lost; without a status the outcome is to retry later.
 */
#include "report/upload.hpp"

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
        // A number that is no 64-bit integer, such as 1.5, falls through to the empty text.
        if (auto i = n->as_i64()) return std::to_string(*i);
    }
    return {};
}

}  // namespace

UploadOutcome upload_outcome(long status, std::string_view body) {
    auto parsed = json::parse(body, answer_limit::record.read_options());
    // A body that does not parse is no failure in itself: a 200 with an HTML page still counts as
    // sent, with an empty id.
    json::Value value = parsed ? std::move(*parsed) : json::Value();
    if (status >= 200 && status <= 299) return {UploadOutcome::Kind::sent, id_text(value.find("id"))};
    if (status == 429) return {UploadOutcome::Kind::retry_later, std::string(kUploadTooMany)};
    // 2xx and 429 are gone by now, so this takes 1xx, 3xx, 5xx and odd codes: 503 is retried, 404
    // goes on to be refused. The test for 429 must stay above the 4xx handling.
    if (status < 400 || status > 499) return {UploadOutcome::Kind::retry_later, std::string(kUploadServerError)};
    const json::Value* error = value.find("error");
    if (error && error->if_string()) return {UploadOutcome::Kind::refused, *error->if_string()};
    return {UploadOutcome::Kind::refused, std::string(kUploadRefused)};
}

Task<UploadOutcome> upload_report(App& app, const ClientReport& report) {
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
    // Without a token the report still goes out, just with no bearer header.
    if (token) add_bearer(request, *token);

    auto sending = app.service.http->send(app.runtime, std::move(request));
    auto reply = co_await std::move(sending);
    if (!reply) {
        // The head came but not the whole body: its status still says what became of the report.
        if (reply.error().status != 0) co_return upload_outcome(reply.error().status, {});
        co_return UploadOutcome{UploadOutcome::Kind::retry_later, std::string(kUploadNoConnection)};
    }
    co_return upload_outcome(reply->status, reply->body);
}

}  // namespace orvane
