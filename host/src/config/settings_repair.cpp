/*
 * Repairs settings by trial decoding. A stored tree is flattened into leaves with their paths, and
 * each leaf goes into a copy of the base's tree that is kept only while it still decodes as
 * Settings. The same leaves serve apply_changed_leaves, which compares two trees path by path and
 * writes the differences onto a third. Migration and validation work on the decoded record
 * instead; loading calls neither, so its result may still hold old or out-of-range values.
 */
#include "config/settings_repair.hpp"

#include <map>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace orvane {
namespace {

// Recurses with one shared `path`, pushed before and popped after each member, so every leaf
// copies the keys that lead to it. {"a":{"b":1},"c":[]} gives the leaves a/b and c.
void collect_leaves(const json::Object& object, std::vector<std::string>& path, std::vector<JsonLeaf>& out) {
    // Sorting pointers leaves the caller's object in its own order and copies no values.
    std::vector<const json::Member*> members;
    members.reserve(object.size());
    for (const json::Member& m : object) members.push_back(&m);
    std::stable_sort(members.begin(), members.end(),
                     [](const json::Member* a, const json::Member* b) { return a->key < b->key; });
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Of a repeated key, the last one given wins (the stable sort keeps their order).
        if (i + 1 < members.size() && members[i + 1]->key == members[i]->key) continue;
        const json::Member& m = *members[i];
        path.push_back(m.key);
        const json::Object* nested = m.value.if_object();
        // An empty object has no members to descend into, so it is kept as a leaf itself;
        // otherwise it would vanish from the walk.
        if (nested && !nested->empty()) {
            collect_leaves(*nested, path, out);
        } else {
            out.push_back(JsonLeaf{path, m.value});
        }
        path.pop_back();
    }
}

// A fractional number's second chance for the integer members: rounded half away from zero,
// saturated to the signed 64-bit range.
std::optional<json::Value> rounded_candidate(const json::Value& value) {
    const json::Number* n = value.if_number();
    if (!n || n->is_integer()) return std::nullopt;
    const double d = n->to_f64();
    // Whole and non-finite numbers get no second candidate, as rounding would not change them.
    if (!std::isfinite(d) || d == std::trunc(d)) return std::nullopt;
    // 240.5 becomes 241 and -2.5 becomes -3.
    const double r = std::round(d);
    std::int64_t i;
    // This bound is 2^63, one above the largest signed 64-bit value, which a double cannot hold
    // exactly. Casting a double at or past it would be undefined, hence `>=` here. The lower
    // bound, -2^63, is itself representable, so below it `<` is enough.
    if (r >= 9223372036854775808.0) {
        i = std::numeric_limits<std::int64_t>::max();
    } else if (r < -9223372036854775808.0) {
        i = std::numeric_limits<std::int64_t>::min();
    } else {
        i = static_cast<std::int64_t>(r);
    }
    return json::Value(json::Number::from_signed(i));
}

// Stores `value` at `path` in `tree`, creating missing objects on the way. False when a node on
// the way is not an object.
bool put_at_path(json::Value& tree, const std::vector<std::string>& path, json::Value value) {
    json::Value* node = &tree;
    // Stops one key short of the end: the last key names the member to set, not a node to enter.
    // `path` must not be empty, which holds for walked leaves because a root that is no object
    // yields none.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        json::Object* object = node->if_object();
        // Failure leaves the tree unchanged: once a missing object has been created, everything
        // below it is new, so a non-object can only be met before the first insertion.
        if (!object) return false;
        json::Value* next = object->find(path[i]);
        if (!next) next = &object->insert_or_assign(path[i], json::Value(json::Object{}));
        node = next;
    }
    json::Object* object = node->if_object();
    if (!object) return false;
    object->insert_or_assign(path.back(), std::move(value));
    return true;
}

template <class T>
T clamp_to(T value, T lo, T hi) {
    if (value > hi) return hi;
    if (value >= lo) return value;
    return lo;  // below the range, or NaN
}

// Unlike clamp_to alone, which sends infinity to a bound and NaN to the lower one, a non-finite
// scale returns to the neutral 1.0.
float clamp_scale(float value) { return std::isfinite(value) ? clamp_to(value, 0.7f, 1.5f) : 1.0f; }

template <std::size_t N>
void keep_choice(std::string& value, const std::array<std::string_view, N>& allowed, std::string_view fallback) {
    // The match is exact, including case. The fallback need not be listed: a value equal to it is
    // simply assigned again.
    if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) value.assign(fallback);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::vector<JsonLeaf> walk_json_leaves(const json::Value& value) {
    std::vector<JsonLeaf> out;
    if (const json::Object* object = value.if_object()) {
        std::vector<std::string> path;
        collect_leaves(*object, path, out);
    }
    return out;
}

Settings load_settings_lenient(const Settings& base, const json::Value& stored) {
    // An object holds each key once, the last one given winning: the form a parsed value has.
    json::Value value = stored;
    json::sort_object_keys(value);
    // `base` plays no part when this succeeds: missing keys take the record defaults, and a
    // missing `rev` reads 0, which migrate_settings relies on.
    if (auto whole = Settings::deserialize_value(value)) return std::move(*whole);

    json::Value work = base.serialize_value();
    for (JsonLeaf& leaf : walk_json_leaves(value)) {
        std::optional<json::Value> second = rounded_candidate(leaf.value);
        // The value as stored comes first, so a real member keeps 1.3 as it is, while an integer
        // member refuses 240.6 and then takes 241.
        std::array<json::Value*, 2> candidates{&leaf.value, second ? &*second : nullptr};
        for (json::Value* candidate : candidates) {
            if (!candidate) break;
            // Each try works on its own copy, so a refused candidate leaves the leaves accepted so
            // far intact.
            json::Value copy = work;
            if (!put_at_path(copy, leaf.path, *candidate)) continue;
            // The whole tree is decoded again for each try, so the decoder alone decides what fits
            // and no second set of type rules is needed here.
            if (Settings::deserialize_value(copy)) {
                work = std::move(copy);
                break;
            }
        }
    }
    if (auto repaired = Settings::deserialize_value(work)) return std::move(*repaired);
    return base;  // the base itself does not decode (a non-finite real in it)
}

json::Value apply_changed_leaves(json::Value current, const json::Value& based_on, const json::Value& edited) {
    std::map<std::vector<std::string>, json::Value> before;
    // Keyed by the full path, so members of the same name in different records, such as `scale`,
    // stay apart.
    for (JsonLeaf& leaf : walk_json_leaves(based_on)) before.insert_or_assign(std::move(leaf.path), std::move(leaf.value));
    for (JsonLeaf& leaf : walk_json_leaves(edited)) {
        auto it = before.find(leaf.path);
        // If the page changed zoom from 3 to 5, only zoom passes this test, and a volume saved
        // meanwhile by the other window stays in `current`. A leaf absent from `edited` is never
        // visited, so it deletes nothing.
        if (it != before.end() && it->second == leaf.value) continue;
        (void)put_at_path(current, leaf.path, std::move(leaf.value));
    }
    return current;
}

Settings migrate_settings(Settings settings) {
    // The rev test keeps a "V" chosen after migration: once rev is 1, the key is left alone.
    if (settings.rev == 0 && settings.hotkeys.ptt == "V") settings.hotkeys.ptt = "T";
    settings.rev = 1;
    return settings;
}

void normalize_placement(Placement& place) {
    place.offsetX = clamp_to(place.offsetX, 0, 4000);
    place.offsetY = clamp_to(place.offsetY, 0, 4000);
    keep_choice(place.anchor, std::array<std::string_view, 4>{"top-left", "top-right", "bottom-left", "bottom-right"},
                "top-right");
}

std::string normalize_color(std::string_view color, std::string_view fallback) {
    // The length is tested first, so reading color[0] and the range after it stays in bounds.
    // "#EFE6C6" passes and is lower-cased below; "#fff" gives the fallback.
    if (color.size() != 7 || color[0] != '#' || !std::all_of(color.begin() + 1, color.end(), is_hex_digit)) {
        return std::string(fallback);
    }
    std::string out(color);
    for (char& c : out) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Works on each field independently, so a second run changes nothing more. Hotkeys and device
// names are left as given.
void validate_settings(Settings& s) {
    OverlaySettings& o = s.overlay;

    MinimapSettings& m = o.minimap;
    m.size = clamp_to(m.size, 120u, 360u);
    m.zoom = clamp_to(m.zoom, 1.0f, 32.0f);
    m.dotSize = clamp_to(m.dotSize, 0.5f, 1.5f);
    keep_choice(m.style, std::array<std::string_view, 4>{"square", "round", "hex", "compass"}, "square");
    keep_choice(m.marker, std::array<std::string_view, 3>{"arrow", "dot", "triangle"}, "arrow");
    normalize_placement(m.place);

    keep_choice(o.notifyAt,
                std::array<std::string_view, 6>{"top-left", "top-center", "top-right", "bottom-left", "bottom-center",
                                                "bottom-right"},
                "top-left");

    StatsSettings& st = o.stats;
    keep_choice(st.style, std::array<std::string_view, 2>{"bars", "compact"}, "bars");
    normalize_placement(st.place);
    st.scale = clamp_scale(st.scale);
    keep_choice(st.attachStyle, std::array<std::string_view, 2>{"numbers", "hex"}, "numbers");

    HudSettings& h = o.hud;
    // "custom" is the fallback, so listing "preset" alone still allows both modes; voice mode does
    // the same with "vad" and "ptt".
    keep_choice(h.mode, std::array<std::string_view, 1>{"preset"}, "custom");
    keep_choice(h.preset, std::array<std::string_view, 4>{"compass", "compassArc", "bars", "arcRings"}, "compass");
    h.scale.compass = clamp_scale(h.scale.compass);
    h.scale.compassArc = clamp_scale(h.scale.compassArc);
    h.scale.bars = clamp_scale(h.scale.bars);
    h.scale.arcRings = clamp_scale(h.scale.arcRings);
    normalize_placement(h.place);

    DamageSettings& d = o.damageNumbers;
    d.scale = clamp_to(d.scale, 0.7f, 2.0f);
    d.duration = clamp_to(d.duration, 0.6f, 2.0f);
    d.offset = clamp_to(d.offset, -200, 300);
    // A bad colour returns to the default of its own role, not to one shared colour.
    const DamageColors fallback = DamageColors::default_();
    d.colors.normal = normalize_color(d.colors.normal, fallback.normal);
    d.colors.crit = normalize_color(d.colors.crit, fallback.crit);
    d.colors.bone = normalize_color(d.colors.bone, fallback.bone);
    d.colors.fracture = normalize_color(d.colors.fracture, fallback.fracture);
    d.colors.incoming = normalize_color(d.colors.incoming, fallback.incoming);

    // Only x may be negative here; y, like both primeAt offsets, starts at 0.
    o.killsPos.x = clamp_to(o.killsPos.x, -2000, 2000);
    o.killsPos.y = clamp_to(o.killsPos.y, 0, 2000);
    o.primeAt.x = clamp_to(o.primeAt.x, 0, 8000);
    o.primeAt.y = clamp_to(o.primeAt.y, 0, 8000);

    VoiceSettings& v = s.voice;
    // NaN ends at the lower bound, -90.
    v.vadThreshold = clamp_to(v.vadThreshold, -90.0f, 0.0f);
    v.micGain = clamp_to(v.micGain, 0.0f, 4.0f);
    v.volume = clamp_to(v.volume, 0.0f, 2.0f);
    keep_choice(v.mode, std::array<std::string_view, 1>{"vad"}, "ptt");
}

}  // namespace orvane
