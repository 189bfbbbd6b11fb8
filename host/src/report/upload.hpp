#pragma once
// One attempt to deliver one report to the web service, sorted into what happened.
#include <string>

#include "core/async.hpp"
#include "report/record.hpp"

namespace orvane {

struct App;

inline constexpr std::string_view kUploadNoConnection = "Không kết nối được máy chủ";
inline constexpr std::string_view kUploadTooMany = "Gửi quá nhiều, thử lại sau";
inline constexpr std::string_view kUploadServerError = "Máy chủ lỗi, thử lại sau";
inline constexpr std::string_view kUploadRefused = "Máy chủ từ chối báo cáo";

struct UploadOutcome {
    enum class Kind { sent, refused, retry_later };
    Kind kind = Kind::retry_later;
    // Sent: the id the service gave the report (may be empty). Otherwise the reason, for the user.
    std::string text;

    bool operator==(const UploadOutcome&) const = default;
};

// The outcome of a reply, by its status and its body (as received; a body that is not JSON, or
// none, counts as null): any 2xx sent with the body's "id" (empty when it has none); 429 and
// anything outside 2xx/4xx retry later; other 4xx refused with the body's "error" text.
UploadOutcome upload_outcome(long status, std::string_view body);

// POST api_base + "/api/client/report" with the report's JSON, and the bearer token when one is
// stored. Exactly one request, no retry, no log line. A reply whose body could not be read to its
// end is judged by its status alone.
Task<UploadOutcome> upload_report(App& app, const ClientReport& report);

}  // namespace orvane
