#pragma once
// The report queue: reports that could not be delivered now wait here, one file a report, for
// the flush of a later start. The folder lives in the private data folder.
#include <filesystem>
#include <optional>

#include "core/async.hpp"
#include "report/record.hpp"

namespace orvane {

struct App;

// "reports" in the data folder; none when the data folder cannot be found.
std::optional<std::filesystem::path> reports_dir();

// "{at}-{kind}.json" in `folder`, created (0700, with its parents) when missing. Written in one
// whole-file write, never through a link; silent on every failure. Any thread, also a panicking
// one.
void save_report_in(const std::filesystem::path& folder, const ClientReport& report);
// The same in reports_dir().
void save_report(const ClientReport& report);

// The one immediate delivery attempt of a report that passed the gate; queued on "retry later".
Task<void> report_task(App& app, ClientReport report);

}  // namespace orvane
