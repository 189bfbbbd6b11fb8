#pragma once
// The report queue: reports that could not be delivered now wait here, one file a report, for
// the flush of a later start. The folder lives in the private data folder.
#include <filesystem>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "report/record.hpp"

namespace orvane {

struct App;

// "reports" in the data folder; none when the data folder cannot be found.
std::optional<std::filesystem::path> reports_dir();

// Told to the pages, with the player's text, when a report that could not be sent now cannot wait
// on disk either (a full disk, a folder that is not the user's): it is lost.
inline constexpr std::string_view kReportUnqueuedEvent = "report://unqueued";
inline constexpr std::string_view kReportUnqueuedText = "Không lưu được báo lỗi để gửi lại sau";

// kReportUnqueuedText followed by the system's reason.
std::string report_unqueued_text(std::string_view reason);

// "{at}-{kind}.json" in `folder`, created (0700, with its parents) when missing. Written whole
// through a temporary file and a rename, never through a link. A failure is a log line, and its
// reason (the system's text) the error. Any thread, also a panicking one.
std::expected<void, std::string> save_report_in(const std::filesystem::path& folder, const ClientReport& report);
// The same in reports_dir().
std::expected<void, std::string> save_report(const ClientReport& report);

// The one immediate delivery attempt of a report that passed the gate; queued on "retry later".
Task<void> report_task(App& app, ClientReport report);

}  // namespace orvane
