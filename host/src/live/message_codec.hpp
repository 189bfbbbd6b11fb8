#pragma once
// Reading and writing live messages. All three operations are pure and thread-safe.
//
//   parse_live_message     text from the service -> LiveMessage (map coordinates recomputed)
//   encode_live_message    LiveMessage -> compact text, "type" first, fields in declaration order
//   live_message_to_value  LiveMessage -> value tree, every object's keys sorted
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/json_reader.hpp"
#include "core/json_value.hpp"
#include "live/message.hpp"

namespace orvane {

// A longer text is refused unread.
inline constexpr std::size_t live_message_max_bytes = 65536;
// Deepest nesting of arrays and objects, the message object being level 1.
inline constexpr std::size_t live_message_max_depth = 127;

// One whole JSON document holding one message object. Strict JSON; "type" may stand anywhere in
// the object; unknown keys are skipped at every level; a repeated known key fails; any failure
// fails the whole message. On success `nx`/`ny` of every Position and AiZone have been set from
// their world coordinates. The error's words are for debugging only.
std::expected<LiveMessage, json::Error> parse_live_message(std::string_view text);

// Appends the message as compact JSON to `out`: "type" first, then the fields in declaration
// order, none as null or left out as each field is marked, floats in their shortest round-trip
// form (".0" on whole numbers, null when not finite). Fails, leaving `out` as it was, only for
// a message that holds an enumeration value outside its texts, which reading never produces.
std::expected<void, json::Error> encode_live_message(const LiveMessage& message, std::string& out);

// The same members as the text form, as a tree whose objects are ordered by key ("type" stands
// where it sorts). Fails as `encode_live_message` does.
std::expected<json::Value, json::Error> live_message_to_value(const LiveMessage& message);

// The map projection: world x or y (game units) to map coordinates, a product then a sum, each
// rounded (never fused).
double map_nx(double x);
double map_ny(double y);

namespace detail {
// `parse_live_message` without the length limit (the depth limit still holds), for checks that
// re-read a written message, which may be longer than the text it came from.
std::expected<LiveMessage, json::Error> parse_live_message_unbounded(std::string_view text);
}  // namespace detail

}  // namespace orvane
