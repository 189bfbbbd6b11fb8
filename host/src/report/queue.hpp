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

// "{at}-{kind}.json" in `folder`, created (0700, with its parents) when missing. Written whole
// through a temporary file and a rename, never through a link. A failure is silent: the report is
// simply not queued, and the error (the system's text) goes to no one but the caller. Any thread,
// also a panicking one.
std::expected<void, std::string> save_report_in(const std::filesystem::path& folder, const ClientReport& report);
// The same in reports_dir().
std::expected<void, std::string> save_report(const ClientReport& report);

// The one immediate delivery attempt of a report that passed the gate; queued on "retry later".
Task<void> report_task(App& app, ClientReport report);

}  // namespace orvane
