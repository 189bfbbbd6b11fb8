#pragma once
// The panic hook: every panic of the host, on any thread, leaves a "panic" report in the queue
// before the hook that was in place earlier runs. It never uploads and ignores the gate.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/panic.hpp"
#include "report/record.hpp"

namespace orvane {

// "panicked at FILE:LINE:COLUMN", then ":\n" and the panic's text when it has one.
std::string panic_message(const PanicInfo& info);

// The report of one panic: context {"thread", "uptimeS"}.
ClientReport panic_report(const PanicInfo& info, std::string_view thread_name, std::string stack,
                          std::uint64_t uptime_s, std::optional<std::string> log, std::string_view os,
                          std::uint64_t at);

// Takes the current hook and installs the report hook in its place, holding the earlier one.
void install_report_panic_hook();

}  // namespace orvane
