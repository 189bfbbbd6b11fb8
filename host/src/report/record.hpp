#pragma once
// Error, hang and crash reports from the pages and the watchers.
#include <optional>
#include <string>

#include "core/json_value.hpp"

namespace orvane {

struct App;

// Gates, de-duplicates, rate-limits and sends a report; never fails towards its caller.
void record_report(App& app, std::string kind, std::string message, std::optional<std::string> stack,
                   std::optional<json::Value> context, std::optional<std::string> log);

}  // namespace orvane
