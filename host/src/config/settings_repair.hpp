#pragma once
// Repair, migration and validation of settings.
//
// load_settings_lenient is the tolerant read used at start (onto the defaults) and by every save
// (onto the current settings): a stored value that decodes whole is taken as it is; otherwise
// each stored leaf that keeps the tree decodable is written over the base, so a bad member costs
// only itself. validate_settings then brings a record that is about to be saved into the ranges
// and choices the pages rely on.
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "core/json_value.hpp"

namespace orvane {

// A value that is not an object with members (arrays are taken whole), with the keys that lead to
// it from the root.
struct JsonLeaf {
    std::vector<std::string> path;
    json::Value value;
    bool operator==(const JsonLeaf&) const = default;
};

// The leaves of `value`, depth first, each object's members in ascending byte order of their keys
// (of a repeated key only the last value counts). A root that is not an object with members gives
// none.
std::vector<JsonLeaf> walk_json_leaves(const json::Value& value);

// `stored` decoded strictly when it decodes whole; else `base` with every stored leaf that fits
// written over it (a fractional number is tried as is, then rounded half away from zero for the
// integer members). Never fails.
Settings load_settings_lenient(const Settings& base, const json::Value& stored);

// Two windows edit the same record: `current` with each leaf of `edited` that differs from (or is
// missing in) `based_on`, the record the edit started from, written over it. So a save carries
// only the fields it changed onto a record that moved on meanwhile, and another window's change
// to any other field stays.
json::Value apply_changed_leaves(json::Value current, const json::Value& based_on, const json::Value& edited);

// rev 0 with the old push-to-talk default "V" moves to "T"; rev becomes 1.
Settings migrate_settings(Settings settings);

// Clamps ranges and replaces texts outside their allowed choices, in place.
void validate_settings(Settings& settings);

// Offsets clamped to 0..4000; an anchor that is not a corner becomes "top-right".
void normalize_placement(Placement& place);

// "#" and six hex digits, lower-cased; anything else gives `fallback`.
std::string normalize_color(std::string_view color, std::string_view fallback);

}  // namespace orvane
