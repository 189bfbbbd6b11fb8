#include "report/record.hpp"

#include "kernel/flags.hpp"
#include "core/log.hpp"

namespace orvane {

// Reports are not uploaded or queued yet: while the gate is open each one is written to the log,
// so nothing a page reports is lost from view.
void record_report(App&, std::string kind, std::string message, std::optional<std::string> stack,
                   std::optional<json::Value>, std::optional<std::string>) {
    if (!CRASH_REPORTS_ENABLED.load()) return;
    log::warn(log::kReport, "{} report: {}{}", kind, message, stack ? " (with stack)" : "");
}

}  // namespace orvane
