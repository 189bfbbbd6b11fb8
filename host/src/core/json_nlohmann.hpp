#pragma once
// Conversions between the host's JSON value tree and nlohmann::ordered_json, for code that holds
// arbitrary values in nlohmann's type. Text always goes through json::Writer, never dump().
#include <nlohmann/json.hpp>

#include "core/json_value.hpp"

namespace orvane::json {

// Member order and repeated keys are kept as far as ordered_json allows (a repeated key keeps its
// first position and its last value). A non-finite float becomes null.
nlohmann::ordered_json to_nlohmann(const Value& value);
// Binary values, which JSON text cannot hold, become null.
Value from_nlohmann(const nlohmann::ordered_json& value);

}  // namespace orvane::json
