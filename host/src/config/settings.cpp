/*
 * Hands the settings record to the JSON layer as text or as a tree; only the text reader takes
 * kSettingsReadOptions, since a tree is already parsed.
 */
#include "config/settings.hpp"

namespace orvane {

std::expected<Settings, json::Error> Settings::deserialize(std::string_view text) {
    return json::decode<Settings>(text, kSettingsReadOptions);
}

std::expected<Settings, json::Error> Settings::deserialize_value(const json::Value& value) {
    return json::decode_value<Settings>(value);
}

std::string Settings::serialize(json::Layout layout) const { return json::encode(*this, layout); }

json::Value Settings::serialize_value() const { return json::to_value(*this); }

}  // namespace orvane
