#pragma once
// One attempt to deliver one report to the web service, sorted into what happened.
#include <chrono>
#include <string>

#include "core/async.hpp"
#include "report/record.hpp"

namespace orvane {

struct App;

inline constexpr std::string_view kUploadNoConnection = "Không kết nối được máy chủ";
inline constexpr std::string_view kUploadTooMany = "Gửi quá nhiều, thử lại sau";
inline constexpr std::string_view kUploadServerError = "Máy chủ lỗi, thử lại sau";
inline constexpr std::string_view kUploadRefused = "Máy chủ từ chối báo cáo";
// A 2xx whose body is not the service's answer (a captive portal's page, say): not sent.
inline constexpr std::string_view kUploadStrangeAnswer = "Máy chủ trả lời lạ, thử lại sau";

// The longest wait a Retry-After of the service is followed for.
inline constexpr std::chrono::seconds kUploadRetryAfterCap{15 * 60};

struct UploadOutcome {
    enum class Kind { sent, refused, retry_later };
    Kind kind = Kind::retry_later;
    // Sent: the id the service gave the report (may be empty). Otherwise the reason, for the user.
    std::string text;

    bool operator==(const UploadOutcome&) const = default;
};

// The outcome of a reply, by its status and its body (as received; a body that is not JSON counts
// as null): 2xx sent with the body's "id" when the body is the service's answer (a JSON object,
// or nothing at all with 204), else retry later; 429 and anything outside 2xx/4xx retry later,
// other 4xx refused with the body's "error" text.
UploadOutcome upload_outcome(long status, std::string_view body);

// POST api_base + "/api/client/report" with the report's JSON, and the bearer token when one is
// stored. At most one request, no retry, no log line. A 429 or 503 with Retry-After holds every
// upload to that service back (retry later, nothing sent) for the time it asks, at most
// kUploadRetryAfterCap, on the App's clock.
Task<UploadOutcome> upload_report(App& app, const ClientReport& report);

}  // namespace orvane
