#pragma once
// Conversions between the host's JSON value tree and nlohmann::ordered_json, for code that holds
// arbitrary values in nlohmann's type. Text always goes through json::Writer, never dump().
#include <nlohmann/json.hpp>

#include "core/json_value.hpp"

namespace orvane::json {

// Member order is kept; of a repeated key, ordered_json keeps the first position and the last
// value. Both ways, a non-finite float becomes null (JSON text cannot hold one), and so does a
// binary value.
nlohmann::ordered_json to_nlohmann(const Value& value);
Value from_nlohmann(const nlohmann::ordered_json& value);

}  // namespace orvane::json
