// Decoding the settings tree: one rule set for the text form (settings.json) and the value form
// (a parsed tree, as a save receives it). Every row runs through both forms, which must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "config/settings.hpp"
#include "core/json.hpp"

namespace orvane {
namespace {

// Decodes in both forms; fails the test when they disagree.
std::expected<Settings, json::Error> decode_both(const std::string& text) {
    // The text result is the reference that callers get back. The value form matters here only
    // through the expectations below, so a disagreement fails the test without changing what this
    // returns.
    auto from_text = Settings::deserialize(text);
    // Text that does not parse yields no tree to hand to the value form, so such a row is judged
    // by the text form alone.
    if (const auto tree = json::parse(text)) {
        const auto from_value = Settings::deserialize_value(*tree);
        // Agreement means that both succeed or both fail. The error messages are printed but not
        // compared, so the two forms may word a failure differently.
        EXPECT_EQ(from_text.has_value(), from_value.has_value())
            << text << "\n text: " << (from_text ? "ok" : from_text.error().describe())
            << "\n value: " << (from_value ? "ok" : from_value.error().describe());
        if (from_text && from_value) {
            EXPECT_EQ(*from_text, *from_value) << text;
        }
    }
    return from_text;
}

// Builds the expected record for a table row by applying the row's edits to fresh defaults, so no
// edit leaks from one row into the next.
Settings with(const std::function<void(Settings&)>& change) {
    Settings s = Settings::default_();
    // The defaults carry rev 1, but a decode fills an absent `rev` with 0. Without this reset, the
    // row "{}" would already compare unequal.
    s.rev = 0;  // a decoded document without `rev`
    change(s);
    return s;
}

// What a real field holds when the written number exceeds the float range: 1e39 is above the
// largest float, about 3.4e38, and decodes to infinity instead of failing.
const float inf = std::numeric_limits<float>::infinity();

struct Row {
    std::string text;
    std::function<void(Settings&)> expect;  // applied to the defaults with rev 0; empty: the decode fails
};

TEST(SettingsDecode, BothFormsFollowOneRuleSet) {
    const Row rows[] = {
        // shapes and the two-level defaults
        {"{}", [](Settings&) {}},
        {"[]", [](Settings&) {}},
        {R"([1,true])", [](Settings& s) { s.rev = 1, s.autostart = true; }},
        {R"([1,true,{},{},{},true,7])", {}},
        {"null", {}},
        {"7", {}},
        {R"("settings")", {}},
        {R"({"overlay":null})", {}},
        {R"({"overlay":5})", {}},
        {R"({"overlay":{}})", [](Settings&) {}},
        {R"({"overlay":{"primeAt":{"y":40}}})",
         [](Settings& s) {
             // A partly given offset is completed from the Offset defaults {0, 24}, not from the
             // overlay's own default for primeAt, {24, 24}. That is why x becomes 0 here.
             s.overlay.primeAt = {0, 40};
         }},
        {R"({"overlay":{"primeAt":{}}})",
         [](Settings& s) {
             // An empty object still counts as present, so the result is Offset's {0, 24}. Leaving
             // primeAt out altogether would give {24, 24}.
             s.overlay.primeAt = {0, 24};
         }},
        {R"({"overlay":{"killsPos":{"x":-300}}})",
         [](Settings& s) {
             s.overlay.killsPos = {-300, 24};
         }},
        {R"({"overlay":{"killsPos":[10]}})",
         [](Settings& s) {
             // A record may also be written as an array, its values taken in field order. A short
             // array is completed from the record's defaults, while one with too many elements,
             // such as [1,2,3] for two fields, fails.
             s.overlay.killsPos = {10, 24};
         }},
        {R"({"overlay":{"killsPos":[1,2,3]}})", {}},
        {R"({"overlay":{"stats":{}}})", [](Settings&) {}},
        {R"({"overlay":{"stats":{"place":{"anchor":"bottom-left"}}}})",
         [](Settings& s) {
             // Naming just the anchor moves offsetY from 280, the default of an absent stats
             // place, to 24, the default of Placement itself.
             s.overlay.stats.place = {"bottom-left", 24, 24};
         }},
        {R"({"overlay":{"stats":{"place":{"offsetX":3}}}})",
         [](Settings& s) {
             s.overlay.stats.place = {"top-right", 3, 24};
         }},
        {R"({"overlay":{"stats":{"items":{"injury":true}}}})",
         [](Settings& s) { s.overlay.stats.items.injury = true; }},
        {R"({"overlay":{"stats":{"items":{}}}})", [](Settings&) {}},
        {R"({"overlay":{"minimap":{"size":300}}})", [](Settings& s) { s.overlay.minimap.size = 300; }},
        {R"({"overlay":{"minimap":null}})", {}},
        {R"({"overlay":{"minimap":[false,"round",300,4,1,"dot",true,true,true,true,true,false,["bottom-left",1,2]]}})",
         [](Settings& s) {
             // The array form lists all thirteen minimap fields in order, ending with a nested
             // array for the place. Elements equal to the defaults are not set here, and the next
             // row adds a fourteenth element and fails.
             auto& m = s.overlay.minimap;
             m.enabled = false, m.style = "round", m.size = 300, m.zoom = 4.0f, m.marker = "dot", m.border = false;
             m.place = {"bottom-left", 1, 2};
         }},
        {R"({"overlay":{"minimap":[true,"square",240,3,1,"arrow",true,true,true,true,true,true,{},0]}})", {}},
        {R"({"overlay":{"damageNumbers":{"colors":{"crit":"#ABC"}}}})",
         [](Settings& s) { s.overlay.damageNumbers.colors.crit = "#ABC"; }},
        {R"({"overlay":{"damageNumbers":{"colors":{}}}})", [](Settings&) {}},
        {R"({"overlay":{"hud":{"scale":{}}}})", [](Settings&) {}},
        {R"({"overlay":{"hud":{"scale":1.2}}})", {}},
        {R"({"overlay":{"stats":{"scale":1.2},"damageNumbers":{"scale":2}}})",
         [](Settings& s) { s.overlay.stats.scale = 1.2f, s.overlay.damageNumbers.scale = 2.0f; }},
        // value rules
        {R"({"rev":4294967295})", [](Settings& s) { s.rev = 4294967295u; }},
        {R"({"rev":1.0})", {}},
        {R"({"rev":1e0})", {}},
        {R"({"rev":-1})", {}},
        {R"({"rev":-0})", {}},
        {R"({"rev":4294967296})", {}},
        {R"({"autostart":1})", {}},
        {R"({"autostart":"true"})", {}},
        {R"({"crashReports":false})", [](Settings& s) { s.crashReports = false; }},
        {R"({"voice":{"inputDevice":null}})", [](Settings&) {}},
        {R"({"voice":{"inputDevice":"Micro Vịt","outputDevice":""}})",
         [](Settings& s) { s.voice.inputDevice = "Micro Vịt", s.voice.outputDevice = ""; }},
        {R"({"voice":{"inputDevice":5}})", {}},
        {R"({"voice":{"mode":null}})", {}},
        {R"({"voice":{"vadThreshold":-60}})", [](Settings& s) { s.voice.vadThreshold = -60.0f; }},
        {R"({"voice":{"volume":1e39}})", [](Settings& s) { s.voice.volume = inf; }},
        {R"({"voice":{"micGain":-1e39}})", [](Settings& s) { s.voice.micGain = -inf; }},
        {R"({"voice":{"micGain":0.7}})", [](Settings& s) { s.voice.micGain = 0.7f; }},
        {R"({"voice":{"micGain":"1"}})", {}},
        {R"({"overlay":{"minimap":{"zoom":4}}})", [](Settings& s) { s.overlay.minimap.zoom = 4.0f; }},
        {R"({"overlay":{"minimap":{"size":240.5}}})", {}},
        {R"({"overlay":{"minimap":{"size":-1}}})", {}},
        {R"({"overlay":{"damageNumbers":{"offset":48.0}}})", {}},
        {R"({"overlay":{"damageNumbers":{"offset":-2147483648}}})",
         [](Settings& s) { s.overlay.damageNumbers.offset = -2147483648; }},
        {R"({"overlay":{"killsPos":{"x":2147483648}}})", {}},
        {R"({"overlay":{"notifyAt":null}})", {}},
        // no domain checks while decoding
        {R"({"overlay":{"notifyAt":"middle","minimap":{"style":"star","size":5000}}})",
         [](Settings& s) {
             // Decoding checks types and integer ranges, not meaning. A size of 5000 passes here
             // and is clamped to 360 when settings are saved.
             s.overlay.notifyAt = "middle", s.overlay.minimap.style = "star", s.overlay.minimap.size = 5000;
         }},
        {R"({"hotkeys":{"ptt":"V","menu":""}})", [](Settings& s) { s.hotkeys.ptt = "V", s.hotkeys.menu = ""; }},
        // keys: exact after unescaping; unknown and differently cased ones are skipped with their values
        {R"({"Rev":5,"crashreports":false,"extra":{"deep":[[{"a":[1,{"b":null}]}]]},"\u0072ev":7})",
         [](Settings& s) { s.rev = 7; }},
        {R"({"overlay":{"MiniMap":{"size":1},"minimap":{"SIZE":1,"sizes":2}}})", [](Settings&) {}},
        {R"({"hotkeys":{"p\u0074t":"X"}})", [](Settings& s) { s.hotkeys.ptt = "X"; }},
    };
    for (const Row& row : rows) {
        const auto decoded = decode_both(row.text);
        // An empty std::function marks a row that must fail. That differs from a lambda with an
        // empty body, which expects a successful decode that leaves the defaults as they are.
        if (!row.expect) {
            EXPECT_FALSE(decoded) << row.text;
            continue;
        }
        // A fatal assertion is needed because the next line dereferences the result. It ends the
        // whole test, so the rows after a failing one are not run.
        ASSERT_TRUE(decoded) << row.text << ": " << decoded.error().describe();
        EXPECT_EQ(*decoded, with(row.expect)) << row.text;
    }
}

TEST(SettingsDecode, DefaultsHoldTheTableValues) {
    const Settings d = Settings::default_();
    EXPECT_EQ(d.rev, 1u);
    EXPECT_TRUE(d.crashReports);
    EXPECT_TRUE(d.overlay.stats.items.bone);
    // Differs on purpose from Placement's own default offsetY of 24. The decode rows for a partial
    // stats place depend on the two values being distinct.
    EXPECT_EQ(d.overlay.stats.place, (Placement{"top-right", 24, 280}));
    EXPECT_EQ(d.overlay.minimap.place, Placement::top_right(24));
    EXPECT_EQ(d.overlay.primeAt, (Offset{24, 24}));
    // The type's default and the overlay's default for primeAt, one line up, must stay different,
    // or the primeAt rows above could not tell which one filled a gap.
    EXPECT_EQ(Offset::default_(), (Offset{0, 24}));
    EXPECT_EQ(d.voice, VoiceSettings::default_());
    // No device is an empty optional, which is also what a JSON null decodes to. An empty string
    // is a separate value and is kept as given.
    EXPECT_FALSE(d.voice.inputDevice);
    EXPECT_EQ(d.hotkeys.ptt, "T");
}

TEST(SettingsDecode, TextFormFraming) {
    const std::string body = R"({"rev":3})";
    // JSON whitespace may surround the document, but a byte-order mark or anything else after the
    // closing brace makes the decode fail.
    EXPECT_TRUE(Settings::deserialize(" \t\r\n" + body + "\n\t "));
    EXPECT_FALSE(Settings::deserialize("\xEF\xBB\xBF" + body));
    EXPECT_FALSE(Settings::deserialize(body + " x"));
    EXPECT_FALSE(Settings::deserialize(body + body));
    EXPECT_FALSE(Settings::deserialize(R"({"rev":1,})"));
    EXPECT_FALSE(Settings::deserialize(R"({"overlay":{"kills":true,}})"));
    // Repeated keys are tested on the text form alone. json::parse accepts them and lets the later
    // value win, so in the table above the two forms would disagree.
    EXPECT_FALSE(Settings::deserialize(R"({"hotkeys":{"ptt":"A"},"hotkeys":{"ptt":"B"}})"));
    EXPECT_FALSE(Settings::deserialize(R"({"x":{"a":1,"a":2}})"));  // in a skipped value too
    EXPECT_FALSE(Settings::deserialize(R"({"x":[1,]})"));           // a skipped value must be well formed
    EXPECT_FALSE(Settings::deserialize(""));
    // Only a skipped value can nest that deep: 127 levels read, 128 fail.
    const auto nest = [](int levels) {
        // The enclosing object is one level and the arrays supply the rest, so nest(127) writes
        // 126 bracket pairs. `levels` must be at least 1, as a negative count would turn into a
        // huge string length.
        return R"({"skip":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    EXPECT_TRUE(Settings::deserialize(nest(127)));
    EXPECT_FALSE(Settings::deserialize(nest(128)));
}

}  // namespace
}  // namespace orvane
