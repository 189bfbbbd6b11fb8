#pragma once
// The user's settings: one tree of plain records with Settings at its root.
//
// Every record is a plain value that owns its nested records and texts; a copy is a deep copy
// (what other holders call a clone). Members are named by their JSON keys and stand in
// declaration order, which is the order the writer emits and the element order of the array form.
// The default member initializers are each record's own default: the value of default_() and the
// value a decode gives to a key missing from that record's object. Where a parent's default for a
// nested record differs from the nested record's own default (stats.place, primeAt), the parent's
// initializer holds the parent's value; a present but partial nested object fills its missing keys
// from the nested record's own default.
//
// Decoding rules (json_record.hpp): a record is an object read by key or an array read by
// position; unknown keys are skipped; a missing key takes the record default, except `rev`, which
// reads as 0; values must have the field's JSON type (integers only as integer lexemes in range,
// null only for the two device names). Decoding corrects nothing: clamps and allowed choices are
// applied by validate_settings on save.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_reader.hpp"
#include "core/json_record.hpp"
#include "core/json_value.hpp"
#include "core/json_writer.hpp"

namespace orvane {

struct Offset {
    std::int32_t x = 0;
    std::int32_t y = 24;

    static Offset default_() { return Offset{}; }

    static constexpr auto json_fields() {
        return json::fields(json::field("x", &Offset::x), json::field("y", &Offset::y));
    }
    bool operator==(const Offset&) const = default;
};

struct Placement {
    std::string anchor = "top-right";
    std::int32_t offsetX = 24;
    std::int32_t offsetY = 24;

    // {"top-right", 24, offset_y}; with 24 it is the record default.
    static Placement top_right(std::int32_t offset_y) { return Placement{"top-right", 24, offset_y}; }

    static constexpr auto json_fields() {
        return json::fields(json::field("anchor", &Placement::anchor), json::field("offsetX", &Placement::offsetX),
                            json::field("offsetY", &Placement::offsetY));
    }
    bool operator==(const Placement&) const = default;
};

struct MinimapSettings {
    bool enabled = true;
    std::string style = "square";
    std::uint32_t size = 240;
    float zoom = 3.0f;
    float dotSize = 1.0f;
    std::string marker = "arrow";
    bool friends = true;
    bool party = true;
    bool clan = true;
    bool aiZones = true;
    bool zones = true;
    bool border = true;
    Placement place = Placement::top_right(24);

    static MinimapSettings default_() { return MinimapSettings{}; }

    static constexpr auto json_fields() {
        using M = MinimapSettings;
        return json::fields(json::field("enabled", &M::enabled), json::field("style", &M::style),
                            json::field("size", &M::size), json::field("zoom", &M::zoom),
                            json::field("dotSize", &M::dotSize), json::field("marker", &M::marker),
                            json::field("friends", &M::friends), json::field("party", &M::party),
                            json::field("clan", &M::clan), json::field("aiZones", &M::aiZones),
                            json::field("zones", &M::zones), json::field("border", &M::border),
                            json::field("place", &M::place));
    }
    bool operator==(const MinimapSettings&) const = default;
};

struct StatItems {
    bool dino = true;
    bool health = true;
    bool stamina = true;
    bool hunger = true;
    bool thirst = true;
    bool bone = true;
    bool injury = false;
    bool mutations = false;

    static StatItems default_() { return StatItems{}; }

    static constexpr auto json_fields() {
        using S = StatItems;
        return json::fields(json::field("dino", &S::dino), json::field("health", &S::health),
                            json::field("stamina", &S::stamina), json::field("hunger", &S::hunger),
                            json::field("thirst", &S::thirst), json::field("bone", &S::bone),
                            json::field("injury", &S::injury), json::field("mutations", &S::mutations));
    }
    bool operator==(const StatItems&) const = default;
};

struct StatsSettings {
    bool enabled = true;
    bool attach = true;
    std::string attachStyle = "numbers";
    std::string style = "bars";
    StatItems items;
    // Below the 240-pixel minimap; a `place` object without offsetY still reads 24.
    Placement place = Placement::top_right(280);
    float scale = 1.0f;

    static StatsSettings default_() { return StatsSettings{}; }

    static constexpr auto json_fields() {
        using S = StatsSettings;
        return json::fields(json::field("enabled", &S::enabled), json::field("attach", &S::attach),
                            json::field("attachStyle", &S::attachStyle), json::field("style", &S::style),
                            json::field("items", &S::items), json::field("place", &S::place),
                            json::field("scale", &S::scale));
    }
    bool operator==(const StatsSettings&) const = default;
};

struct HudScales {
    float compass = 1.0f;
    float compassArc = 1.0f;
    float bars = 1.0f;
    float arcRings = 1.0f;

    static HudScales default_() { return HudScales{}; }

    static constexpr auto json_fields() {
        using H = HudScales;
        return json::fields(json::field("compass", &H::compass), json::field("compassArc", &H::compassArc),
                            json::field("bars", &H::bars), json::field("arcRings", &H::arcRings));
    }
    bool operator==(const HudScales&) const = default;
};

struct HudSettings {
    std::string mode = "custom";
    std::string preset = "compass";
    HudScales scale;
    bool autoSide = true;
    bool hideInfo = false;
    Placement place = Placement::top_right(24);

    static HudSettings default_() { return HudSettings{}; }

    static constexpr auto json_fields() {
        using H = HudSettings;
        return json::fields(json::field("mode", &H::mode), json::field("preset", &H::preset),
                            json::field("scale", &H::scale), json::field("autoSide", &H::autoSide),
                            json::field("hideInfo", &H::hideInfo), json::field("place", &H::place));
    }
    bool operator==(const HudSettings&) const = default;
};

struct DamageColors {
    std::string normal = "#efe6c6";
    std::string crit = "#d9bb72";
    std::string bone = "#ffffff";
    std::string fracture = "#ffffff";
    std::string incoming = "#ff6b5b";

    static DamageColors default_() { return DamageColors{}; }

    static constexpr auto json_fields() {
        using D = DamageColors;
        return json::fields(json::field("normal", &D::normal), json::field("crit", &D::crit),
                            json::field("bone", &D::bone), json::field("fracture", &D::fracture),
                            json::field("incoming", &D::incoming));
    }
    bool operator==(const DamageColors&) const = default;
};

struct DamageSettings {
    bool enabled = true;
    bool incoming = true;
    float scale = 1.0f;
    bool outline = true;
    float duration = 1.0f;
    std::int32_t offset = 48;
    DamageColors colors;

    static DamageSettings default_() { return DamageSettings{}; }

    static constexpr auto json_fields() {
        using D = DamageSettings;
        return json::fields(json::field("enabled", &D::enabled), json::field("incoming", &D::incoming),
                            json::field("scale", &D::scale), json::field("outline", &D::outline),
                            json::field("duration", &D::duration), json::field("offset", &D::offset),
                            json::field("colors", &D::colors));
    }
    bool operator==(const DamageSettings&) const = default;
};

struct OverlaySettings {
    bool showWithoutGame = false;
    MinimapSettings minimap;
    StatsSettings stats;
    HudSettings hud;
    bool voice = true;
    bool kills = false;
    Offset killsPos{0, 24};
    bool prime = true;
    // The parent's default; a `primeAt` object without `x` reads x 0 (the Offset default).
    Offset primeAt{24, 24};
    DamageSettings damageNumbers;
    std::string notifyAt = "top-left";

    static OverlaySettings default_() { return OverlaySettings{}; }

    static constexpr auto json_fields() {
        using O = OverlaySettings;
        return json::fields(json::field("showWithoutGame", &O::showWithoutGame), json::field("minimap", &O::minimap),
                            json::field("stats", &O::stats), json::field("hud", &O::hud),
                            json::field("voice", &O::voice), json::field("kills", &O::kills),
                            json::field("killsPos", &O::killsPos), json::field("prime", &O::prime),
                            json::field("primeAt", &O::primeAt), json::field("damageNumbers", &O::damageNumbers),
                            json::field("notifyAt", &O::notifyAt));
    }
    bool operator==(const OverlaySettings&) const = default;
};

// Key texts as the global-shortcut facility reads them; any text is stored, unchecked.
struct Hotkeys {
    std::string settings = "Ctrl+Shift+O";
    std::string bigMap = "M";
    std::string zoomIn = "Alt+=";
    std::string zoomOut = "Alt+-";
    std::string ptt = "T";  // the voice engine's push-to-talk key, never registered as a shortcut
    std::string menu = "F8";
    std::string hide = "F9";
    std::string cardShare = "F6";
    std::string cardOpen = "F7";

    static Hotkeys default_() { return Hotkeys{}; }

    static constexpr auto json_fields() {
        using H = Hotkeys;
        return json::fields(json::field("settings", &H::settings), json::field("bigMap", &H::bigMap),
                            json::field("zoomIn", &H::zoomIn), json::field("zoomOut", &H::zoomOut),
                            json::field("ptt", &H::ptt), json::field("menu", &H::menu),
                            json::field("hide", &H::hide), json::field("cardShare", &H::cardShare),
                            json::field("cardOpen", &H::cardOpen));
    }
    bool operator==(const Hotkeys&) const = default;
};

struct VoiceSettings {
    bool enabled = true;
    std::optional<std::string> inputDevice;   // none: the system's default capture device
    std::optional<std::string> outputDevice;  // none: the system's default playback device
    std::string mode = "ptt";                 // "ptt" or "vad"
    float vadThreshold = -45.0f;              // dB
    float micGain = 1.0f;
    float volume = 1.0f;
    bool friends = true;
    bool muted = false;
    bool deafened = false;
    bool pan = true;
    bool echo = false;

    static VoiceSettings default_() { return VoiceSettings{}; }

    static constexpr auto json_fields() {
        using V = VoiceSettings;
        return json::fields(json::field("enabled", &V::enabled), json::field("inputDevice", &V::inputDevice),
                            json::field("outputDevice", &V::outputDevice), json::field("mode", &V::mode),
                            json::field("vadThreshold", &V::vadThreshold), json::field("micGain", &V::micGain),
                            json::field("volume", &V::volume), json::field("friends", &V::friends),
                            json::field("muted", &V::muted), json::field("deafened", &V::deafened),
                            json::field("pan", &V::pan), json::field("echo", &V::echo));
    }
    bool operator==(const VoiceSettings&) const = default;
};

struct Settings {
    std::uint32_t rev = 1;  // layout revision; a decoded document without `rev` reads 0
    bool autostart = false;
    OverlaySettings overlay;
    Hotkeys hotkeys;
    VoiceSettings voice;
    bool crashReports = true;

    static Settings default_() { return Settings{}; }

    // Text form: exactly one JSON document with only white space around it; a repeated key in
    // any object, a byte-order mark or nesting of 128 levels fails.
    static std::expected<Settings, json::Error> deserialize(std::string_view text);
    // Value form: the same rules on a parsed tree.
    static std::expected<Settings, json::Error> deserialize_value(const json::Value& value);

    // Compact or pretty text: every member of every record, in declaration order.
    std::string serialize(json::Layout layout = json::Layout::compact) const;
    // Tree form: integers as integers, reals widened to f64, non-finite reals as null.
    json::Value serialize_value() const;

    static constexpr auto json_fields() {
        using S = Settings;
        return json::fields(json::field("rev", &S::rev).when_missing(0u), json::field("autostart", &S::autostart),
                            json::field("overlay", &S::overlay), json::field("hotkeys", &S::hotkeys),
                            json::field("voice", &S::voice), json::field("crashReports", &S::crashReports));
    }
    bool operator==(const Settings&) const = default;
};

// Reader options of the settings text: depth 127 and every repeated key refused.
inline constexpr json::ReadOptions kSettingsReadOptions{.max_depth = 127, .reject_duplicate_keys = true};

}  // namespace orvane
