// The record layer with small fixture records shaped like the host's consumers: a settings-like
// tree (two levels of defaults, array form, a field whose missing key is not the record default),
// live-like tagged messages (required/default/optional marks, pairs, enums, free maps and values)
// and voice-like control messages (one field per kind, array form).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json.hpp"

namespace fixture {

namespace json = orvane::json;

// --- settings-like ----------------------------------------------------------------------------

struct Offset {
    std::int32_t x = 0;
    std::int32_t y = 24;
    // The list order matters twice: it is the order in which keys are written in text form, and it
    // gives the position of each value in array form. [10] therefore fills x alone and y keeps 24.
    // Reordering the entries changes how existing arrays read.
    static constexpr auto json_fields() {
        return json::fields(json::field("x", &Offset::x), json::field("y", &Offset::y));
    }
    bool operator==(const Offset&) const = default;
};

// Used when a place object or array is present but incomplete: {"anchor":"bottom-left"} leaves
// offsetY at 24, not at the 280 that Block gives a place that is missing altogether.
struct Placement {
    std::string anchor = "top-right";
    std::int32_t offset_x = 24;
    std::int32_t offset_y = 24;
    static constexpr auto json_fields() {
        return json::fields(json::field("anchor", &Placement::anchor),
                            json::field("offsetX", &Placement::offset_x),
                            json::field("offsetY", &Placement::offset_y));
    }
    bool operator==(const Placement&) const = default;
};

struct Block {
    bool enabled = true;
    std::uint32_t size = 240;
    float zoom = 3.0f;
    Placement place{"top-right", 24, 280};  // the parent's default differs from Placement's
    static constexpr auto json_fields() {
        return json::fields(json::field("enabled", &Block::enabled), json::field("size", &Block::size),
                            json::field("zoom", &Block::zoom), json::field("place", &Block::place));
    }
    bool operator==(const Block&) const = default;
};

struct Device {
    // Both device names are optional without omit_when_none, so null is accepted on reading and
    // none is written back as null. The key stays in the output.
    std::optional<std::string> input;
    std::optional<std::string> output;
    // A plain string, so null is refused here, while the empty string is an ordinary value and is
    // accepted.
    std::string mode = "ptt";
    static constexpr auto json_fields() {
        return json::fields(json::field("inputDevice", &Device::input),
                            json::field("outputDevice", &Device::output),
                            json::field("mode", &Device::mode));
    }
    bool operator==(const Device&) const = default;
};

struct Doc {
    std::uint32_t rev = 1;
    bool autostart = false;
    Block block;
    // Differs on purpose from Offset's own default of x = 0. With "at" missing the result is {24,
    // 24}; with {"at":{"y":40}} it is {0, 40}, because the present object starts from Offset's
    // defaults.
    Offset at{24, 24};
    Device device;
    static constexpr auto json_fields() {
        // Separates a new record from a read one: Doc{} has rev 1, but reading {} or [] gives rev
        // 0. Writing puts out rev even when it equals the default, so a round trip keeps 1 and
        // never falls back to 0.
        return json::fields(json::field("rev", &Doc::rev).when_missing(0u),
                            json::field("autostart", &Doc::autostart),
                            json::field("block", &Doc::block), json::field("at", &Doc::at),
                            json::field("device", &Doc::device));
    }
    // Compares member by member through the nested records, which is why each of them defines
    // equality too. The float zoom is compared exactly.
    bool operator==(const Doc&) const = default;
};

// --- live-like ----------------------------------------------------------------------------------

enum class Zone { head, body, legs };
// Unlike Zone, this enum has a fallback in its EnumTexts, so a text outside the list still reads.
enum class Cause { bite, fall, unknown };

using Pair = std::array<double, 2>;

// The first four keys must be present; nx and ny may be missing and then read as 0. Writing makes
// no such distinction, so an input without ny comes back with "ny":0.0.
struct Position {
    double x = 0, y = 0, z = 0, yaw = 0, nx = 0, ny = 0;
    static constexpr auto json_fields() {
        return json::fields(json::field("x", &Position::x).required(), json::field("y", &Position::y).required(),
                            json::field("z", &Position::z).required(),
                            json::field("yaw", &Position::yaw).required(), json::field("nx", &Position::nx),
                            json::field("ny", &Position::ny));
    }
};

struct Injury {
    bool fractured = false;
    double bleeding = 0;
    // An optional with omit_when_none reads both a missing key and null as none, and writes
    // nothing for none. An input with "bleedPct":null therefore loses that key when encoded again.
    std::optional<double> bleed_pct;
    std::optional<bool> clogged;
    static constexpr auto json_fields() {
        return json::fields(json::field("fractured", &Injury::fractured).required(),
                            json::field("bleeding", &Injury::bleeding).required(),
                            json::field("bleedPct", &Injury::bleed_pct).omit_when_none(),
                            json::field("clogged", &Injury::clogged).omit_when_none());
    }
};

struct PosMsg {
    // The text that must stand under "type" for a variant to pick this alternative. It matches
    // exactly, so "Pos" is refused. The tag is not one of the json_fields; the union layer reads
    // and writes it.
    static constexpr std::string_view json_tag = "pos";
    double t = 0;
    std::string steam_id;
    Position pos;
    // A Pair is an array of exactly two numbers. One element, three elements or an object with
    // keys "0" and "1" are all refused, so a wrong length is not padded or cut.
    Pair health{};
    Injury injury;
    std::optional<Pair> bone;
    std::optional<Zone> bone_zone;
    // Not required and not optional: a missing key gives an empty list, null is refused, and an
    // empty list is still written as [].
    std::vector<std::string> mutations;
    std::optional<std::int64_t> group;
    static constexpr auto json_fields() {
        return json::fields(json::field("t", &PosMsg::t).required(),
                            json::field("steamId", &PosMsg::steam_id).required(),
                            json::field("pos", &PosMsg::pos).required(),
                            json::field("health", &PosMsg::health).required(),
                            json::field("injury", &PosMsg::injury).required(),
                            json::field("bone", &PosMsg::bone).omit_when_none(),
                            json::field("boneZone", &PosMsg::bone_zone).omit_when_none(),
                            json::field("mutations", &PosMsg::mutations),
                            json::field("group", &PosMsg::group).omit_when_none());
    }
};

struct ServerMsg {
    static constexpr std::string_view json_tag = "server";
    double t = 0;
    std::string map;
    std::uint32_t max_players = 0;
    // Three states stay apart: none is left out, an empty map is written as {}, and a filled map
    // is written with its keys sorted. The keys are data rather than fields, so a repeated key is
    // not an error under the default options and the last value wins.
    std::optional<std::map<std::string, std::string>> skin;
    // Holds any JSON value as it came, whatever its shape. Encoding it again normalises the form:
    // object keys come out sorted and 2.50 becomes 2.5.
    std::optional<json::Value> extra;
    Cause cause = Cause::unknown;
    std::optional<std::string> note;  // written as null when none
    static constexpr auto json_fields() {
        return json::fields(json::field("t", &ServerMsg::t).required(), json::field("map", &ServerMsg::map),
                            json::field("maxPlayers", &ServerMsg::max_players),
                            json::field("skin", &ServerMsg::skin).omit_when_none(),
                            json::field("extra", &ServerMsg::extra).omit_when_none(),
                            json::field("cause", &ServerMsg::cause), json::field("note", &ServerMsg::note));
    }
};

using Live = std::variant<PosMsg, ServerMsg>;

// --- voice-like -----------------------------------------------------------------------------------

struct Ready {
    static constexpr std::string_view json_tag = "ready";
    // Required, so {"type":"ready"} alone has no valid reading even though the member has an
    // initial value.
    std::uint32_t radius = 0;
    static constexpr auto json_fields() { return json::fields(json::field("radius", &Ready::radius).required()); }
};
struct Pong {
    static constexpr std::string_view json_tag = "pong";
    std::uint64_t c = 0;
    static constexpr auto json_fields() { return json::fields(json::field("c", &Pong::c).required()); }
};
struct Status {
    static constexpr std::string_view json_tag = "status";
    bool in_game = false;
    static constexpr auto json_fields() {
        return json::fields(json::field("inGame", &Status::in_game).required());
    }
};
using In = std::variant<Ready, Pong, Status>;

}  // namespace fixture

// The specialisations have to be declared before the first decode or encode that needs them, since
// a template may not be specialised after it has been implicitly instantiated. They name
// orvane::json from outside, so they stand at global scope.
template <>
struct orvane::json::EnumTexts<fixture::Zone> {
    // The texts stand in the order of the enumerators, and that order is all that ties "legs" to
    // Zone::legs. Adding or moving an enumerator means changing this list too. Without a fallback,
    // an unlisted text such as "Legs" fails the read.
    static constexpr std::array<std::string_view, 3> texts{"head", "body", "legs"};
};

template <>
struct orvane::json::EnumTexts<fixture::Cause> {
    static constexpr std::array<std::string_view, 3> texts{"bite", "fall", "unknown"};
    // Any text not in the list reads as this value instead of failing the message, so "lava"
    // becomes unknown and is written back as "unknown".
    static constexpr fixture::Cause fallback = fixture::Cause::unknown;
};

namespace orvane::json {
namespace {

using namespace fixture;

// Refusing duplicates here covers unknown keys inside skipped values as well. Without it only a
// repeated field key is an error.
const ReadOptions strict_settings{.max_depth = 127, .reject_duplicate_keys = true};

// Decodes in the text form and in the value form (parse, then walk the tree); both must agree.
std::expected<Doc, Error> decode_both(const std::string& text) {
    // Only the text form takes the strict options. A text that repeats an unknown key is therefore
    // unsuitable for this helper: the text form would refuse it, while the value form is given no
    // such option. RepeatedKeys calls the two forms separately for that reason.
    auto from_text = decode<Doc>(text, strict_settings);
    const auto tree = parse(text);
    // Text that is not valid JSON has no tree to walk, so for such input only the text form is
    // exercised.
    if (tree) {
        auto from_value = decode_value<Doc>(*tree);
        // EXPECT is needed rather than ASSERT, because a failing ASSERT returns without a value
        // and this function has a result. Execution goes on after a mismatch, hence the check of
        // both results before they are dereferenced below.
        EXPECT_EQ(from_text.has_value(), from_value.has_value())
            << text << "\n text: " << (from_text ? "ok" : from_text.error().describe())
            << "\n value: " << (from_value ? "ok" : from_value.error().describe());
        if (from_text && from_value) {
            EXPECT_EQ(*from_text, *from_value) << text;
        }
    }
    // The text result is handed back even when the two forms disagree; the disagreement has
    // already been recorded as a failure.
    return from_text;
}

TEST(JsonRecord, EmptyObjectAndEmptyArrayGiveTheDefaultsButTheMissingValue) {
    // The empty array is the array form with no positions filled, so it must behave as the object
    // with no keys, including the special value for rev.
    for (const char* text : {"{}", "[]", " { } "}) {
        const auto doc = decode_both(text);
        ASSERT_TRUE(doc) << text;
        Doc expected;
        expected.rev = 0;  // a missing rev reads as 0, not the default 1
        EXPECT_EQ(*doc, expected) << text;
    }
}

TEST(JsonRecord, TwoLevelsOfDefaults) {
    // A missing nested record takes the parent's default; a present one fills its own missing
    // keys from its own record default.
    const struct {
        std::string text;
        Placement place;
        Offset at;
    } rows[] = {
        {R"({"block":{}})", {"top-right", 24, 280}, {24, 24}},
        {R"({"block":{"place":{"anchor":"bottom-left"}}})", {"bottom-left", 24, 24}, {24, 24}},
        {R"({"block":{"place":{}}})", {"top-right", 24, 24}, {24, 24}},
        {R"({"at":{"y":40}})", {"top-right", 24, 280}, {0, 40}},
        {R"({"at":{"x":-300}})", {"top-right", 24, 280}, {-300, 24}},
        {R"({"at":[10]})", {"top-right", 24, 280}, {10, 24}},
        {R"({"block":[false,300,1,["bottom-right",-5]]})", {"bottom-right", -5, 24}, {24, 24}},
    };
    // The last row shows both levels through the array form: false, 300 and 1 fill enabled, size
    // and zoom, then the inner array fills anchor and offsetX with -5. The inner array is present
    // but short, so offsetY comes from Placement and is 24, not 280.
    for (const auto& row : rows) {
        const auto doc = decode_both(row.text);
        ASSERT_TRUE(doc) << row.text << ": " << doc.error().describe();
        EXPECT_EQ(doc->block.place, row.place) << row.text;
        EXPECT_EQ(doc->at, row.at) << row.text;
    }
}

TEST(JsonRecord, ValueRulesOfTheFieldTypes) {
    const double inf = std::numeric_limits<float>::infinity();
    struct Row {
        std::string text;
        bool reads;
        // The expected values default to what a Doc holds when the key is absent: rev 0 from
        // when_missing and zoom 3 from Block. A row that sets neither thus also checks that they
        // were left alone.
        std::uint32_t rev = 0;
        float zoom = 3.0f;
    };
    // Integer fields go by how the number is written, not only by its value: 1.0, 1e0 and -0 are
    // refused although each is whole. Float fields take integers too, and a number beyond the
    // float range, such as 1e39, becomes infinity instead of an error. In array form a short array
    // is fine, but Doc has five fields, so a sixth element is refused.
    const Row rows[] = {
        {R"({"rev":4294967295})", true, 4294967295u},
        {R"({"rev":0})", true, 0},
        {R"({"rev":1.0})", false},
        {R"({"rev":1e0})", false},
        {R"({"rev":-1})", false},
        {R"({"rev":-0})", false},
        {R"({"rev":4294967296})", false},
        {R"({"rev":"1"})", false},
        {R"({"rev":null})", false},
        {R"({"autostart":1})", false},
        {R"({"autostart":"true"})", false},
        {R"({"autostart":null})", false},
        {R"({"block":null})", false},
        {R"({"block":5})", false},
        {R"({"block":"x"})", false},
        {R"({"block":{"zoom":-60}})", true, 0, -60.0f},
        {R"({"block":{"zoom":4}})", true, 0, 4.0f},
        {R"({"block":{"zoom":0.7}})", true, 0, 0.7f},
        {R"({"block":{"zoom":1e39}})", true, 0, static_cast<float>(inf)},
        {R"({"block":{"zoom":-1e39}})", true, 0, static_cast<float>(-inf)},
        {R"({"block":{"zoom":"1"}})", false},
        {R"({"block":{"size":240.5}})", false},
        {R"({"block":{"size":-1}})", false},
        {R"({"block":{"size":48.0}})", false},
        {R"({"at":{"x":2147483648}})", false},
        {R"({"at":{"x":-2147483648}})", true},
        {R"({"at":[1,2,3]})", false},
        {R"({"device":{"inputDevice":null}})", true},
        {R"({"device":{"inputDevice":5}})", false},
        {R"({"device":{"mode":null}})", false},
        {R"({"device":{"mode":""}})", true},
        {R"([1,true])", true, 1},
        {R"([1,true,{},{},{},7])", false},
        {R"("settings")", false},
        {R"(null)", false},
        {R"(7)", false},
    };
    for (const Row& row : rows) {
        const auto doc = decode_both(row.text);
        EXPECT_EQ(doc.has_value(), row.reads) << row.text << (doc ? "" : ": " + doc.error().describe());
        // Both conditions are needed: doc guards the dereference when a row fails unexpectedly,
        // and row.reads skips the value checks when a row succeeds unexpectedly, which the line
        // above already reports.
        if (doc && row.reads) {
            EXPECT_EQ(doc->rev, row.rev) << row.text;
            EXPECT_EQ(doc->block.zoom, row.zoom) << row.text;
        }
    }
}

TEST(JsonRecord, KeysMatchExactlyAfterUnescapingAndUnknownKeysAreSkipped) {
    const auto doc = decode_both(
        R"({"Rev":5,"\u0072ev":7,"autostartx":true,"extra":{"deep":[[{"a":[1,{"b":null}]}]]},"block":{"SIZE":1,"unknown":[]}})");
    ASSERT_TRUE(doc) << doc.error().describe();
    EXPECT_EQ(doc->rev, 7u);
    EXPECT_FALSE(doc->autostart);
    EXPECT_EQ(doc->block.size, 240u);
}

TEST(JsonRecord, RepeatedKeys) {
    // A repeated field key fails in both forms.
    const std::string repeated_field = R"({"block":{"size":1,"size":2}})";
    // Called with the default options, which shows that a repeated field is refused even when
    // repeated unknown keys are let through.
    EXPECT_FALSE(decode<Doc>(repeated_field));
    const auto tree = parse(repeated_field);
    // Parsing succeeds because the tree keeps both members; the repetition is found only when
    // decode_value matches them to the field.
    ASSERT_TRUE(tree);
    const auto from_value = decode_value<Doc>(*tree);
    ASSERT_FALSE(from_value);
    EXPECT_EQ(from_value.error().message, R"(duplicate key "size")");
    // The value form has no text position to report, so it names the place by the keys leading to
    // it from the root.
    EXPECT_EQ(from_value.error().path, "/block/size");

    // A repeated unknown key fails only when the reader refuses all repetitions.
    const std::string repeated_unknown = R"({"zz":1,"zz":2,"x":{"q":[{"k":1,"k":2}]}})";
    EXPECT_TRUE(decode<Doc>(repeated_unknown));
    const auto refused = decode<Doc>(repeated_unknown, strict_settings);
    ASSERT_FALSE(refused);
    // There are two repetitions in the text, "zz" and the nested "k". Reading stops at the first
    // one met, so the message names "zz".
    EXPECT_EQ(refused.error().message, R"(duplicate key "zz")");
}

TEST(JsonRecord, TextFormFramingAndDepth) {
    // White space may surround the value, but nothing else may: a byte order mark in front, or a
    // word or second object behind, fails the read.
    EXPECT_TRUE(decode<Doc>(" \n\t{}\r\n "));
    EXPECT_FALSE(decode<Doc>("\xEF\xBB\xBF{}"));
    EXPECT_FALSE(decode<Doc>("{} x"));
    EXPECT_FALSE(decode<Doc>("{}{}"));
    EXPECT_FALSE(decode<Doc>(R"({"rev":1,})"));
    EXPECT_FALSE(decode<Doc>(""));
    // Only a skipped value can reach the depth limit.
    const auto nest = [](int levels) {
        // The object itself is the first level, so levels - 1 arrays go inside it: nest(127) is
        // one object and 126 arrays. The argument must be at least 1, since a negative count would
        // turn into a huge string length.
        return R"({"skip":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    // No options are passed, so this also fixes the default limit at 127, the same as in
    // strict_settings. The limit is inclusive: 127 levels pass and 128 fail.
    EXPECT_TRUE(decode<Doc>(nest(127)));
    const auto deep = decode<Doc>(nest(128));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "nesting deeper than 127 levels");
}

TEST(JsonRecord, ErrorPointsAtTheValue) {
    // Line and column both count from 1. On the third line four spaces, the six characters of
    // "size" with its quotes, the colon and a space take columns 1 to 12, so the number starts at
    // 13.
    const std::string text = "{\n  \"block\": {\n    \"size\": 240.5\n  }\n}";
    const auto doc = decode<Doc>(text);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message, "expected an integer from 0 to 4294967295");
    EXPECT_EQ(doc.error().line, 3u);
    EXPECT_EQ(doc.error().column, 13u);
}

TEST(JsonRecord, WritesEveryFieldInDeclarationOrder) {
    Doc doc;
    doc.device.input = "Micro \"USB\" Vịt";
    // Text output writes the shortest digits that give the same float, so 0.7f appears as 0.7. The
    // tree form below widens it instead.
    doc.block.zoom = 0.7f;
    EXPECT_EQ(encode(doc),
              R"({"rev":1,"autostart":false,"block":{"enabled":true,"size":240,"zoom":0.7,)"
              R"("place":{"anchor":"top-right","offsetX":24,"offsetY":280}},"at":{"x":24,"y":24},)"
              R"("device":{"inputDevice":"Micro \"USB\" Vịt","outputDevice":null,"mode":"ptt"}})");
    EXPECT_EQ(encode(Offset{3, -4}, Layout::pretty), "{\n  \"x\": 3,\n  \"y\": -4\n}");

    // JSON has no spelling for infinity, so the writer puts null and carries on; the check for the
    // closing brace shows that the rest of the record is still written.
    doc.block.zoom = std::numeric_limits<float>::infinity();
    const std::string text = encode(doc, Layout::pretty);
    EXPECT_NE(text.find("\"zoom\": null"), std::string::npos);
    EXPECT_EQ(text.back(), '}');
    // What is written reads back to the same record (bar the non-finite float).
    doc.block.zoom = 1.0f;
    const auto back = decode<Doc>(encode(doc, Layout::pretty), strict_settings);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, doc);
}

TEST(JsonRecord, TreeFormWidensFloatsAndSortsKeys) {
    Doc doc;
    doc.block.zoom = 0.7f;
    const Value tree = to_value(doc);
    const Value* zoom = tree.find("block")->find("zoom");
    ASSERT_NE(zoom, nullptr);
    // A tree holds numbers without knowing that the field was a float, so the value is the float
    // widened to double and not the double 0.7. Comparing with 0.7 would fail.
    EXPECT_EQ(zoom->if_number()->to_f64(), static_cast<double>(0.7f));  // 0.699999988079071
    EXPECT_EQ(*tree.find("rev"), Value(1u));
    EXPECT_TRUE(tree.find("device")->find("inputDevice")->is_null());
    EXPECT_EQ(to_text(*tree.find("at")), R"({"x":24,"y":24})");
    // Doc declares rev first, but tree objects are sorted by key, and "at" comes before
    // "autostart" because t sorts before u.
    EXPECT_EQ(tree.if_object()->members().front().key, "at");
    // Widening a float to double loses nothing, so narrowing it again gives exactly 0.7f and the
    // records compare equal.
    const auto back = decode_value<Doc>(tree);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, doc);
}

// --- tagged messages --------------------------------------------------------------------------

const std::string pos_fields =
    R"("t":1734000000000,"steamId":"7656","pos":{"x":0,"y":0,"z":12.5,"yaw":90,"nx":0.1},)"
    R"("health":[50.5,100],"injury":{"fractured":false,"bleeding":0,"bleedPct":null,"clogged":null})";

TEST(JsonTaggedUnion, TagMayStandAnywhereAndIsWrittenFirst) {
    // The tag stands first, last and second in turn. In the third text substr(18) drops the
    // leading "t" member, which is 4 characters of key and colon, 13 digits and a comma, so that
    // it can be written before the tag. Changing the start of pos_fields means changing that
    // number.
    for (const std::string& text : {R"({"type":"pos",)" + pos_fields + "}",
                                    "{" + pos_fields + R"(,"type":"pos"})",
                                    R"({"t":1734000000000,"type":"pos",)" + pos_fields.substr(18) + "}"}) {
        const auto msg = decode<Live>(text);
        ASSERT_TRUE(msg) << text << ": " << msg.error().describe();
        ASSERT_TRUE(std::holds_alternative<PosMsg>(*msg));
        // One expected text serves all three inputs, so the position of the tag leaves no trace.
        // Doubles are written with a fraction even when whole, the missing ny and mutations are
        // filled in, and the two null optionals vanish.
        EXPECT_EQ(encode(*msg),
                  R"({"type":"pos","t":1734000000000.0,"steamId":"7656",)"
                  R"("pos":{"x":0.0,"y":0.0,"z":12.5,"yaw":90.0,"nx":0.1,"ny":0.0},)"
                  R"("health":[50.5,100.0],"injury":{"fractured":false,"bleeding":0.0},"mutations":[]})");
        const auto from_tree = decode_value<Live>(*parse(text));
        ASSERT_TRUE(from_tree);
        // The message types define no equality, so the two forms are compared through their
        // encoded text.
        EXPECT_EQ(encode(*from_tree), encode(*msg));
    }
}

TEST(JsonTaggedUnion, RefusedMessages) {
    const std::string body = pos_fields;
    const std::string rows[] = {
        R"({"type":"Pos",)" + body + "}",
        R"({"Type":"pos",)" + body + "}",
        "{" + body + "}",
        R"({"type":"pos","type":"pos",)" + body + "}",
        "{" + body + R"(,"type":"pos","type":"pos"})",
        R"({"type":"pos",)" + body + R"(,"type":"pos"})",
        R"({"type":null,)" + body + "}",
        R"({"type":7,)" + body + "}",
        R"({"type":"pos"})",
        "{}",
        "[]",
        R"("pos")",
        // required keys, nested too
        R"({"type":"pos","t":1,"steamId":"s","pos":{"x":0,"y":0,"z":0},"health":[1,2],"injury":{"fractured":true,"bleeding":0}})",
        // a defaulted key given null, a pair of the wrong length, an unknown enum text
        R"({"type":"pos",)" + body.substr(0, body.find("\"nx\"")) + R"("nx":null},"health":[1,2],"injury":{"fractured":true,"bleeding":0}})",
        R"({"type":"pos",)" + body + R"(,"mutations":null})",
        R"({"type":"pos",)" + body + R"(,"bone":[50]})",
        R"({"type":"pos",)" + body + R"(,"bone":[50,100,0]})",
        R"({"type":"pos",)" + body + R"(,"bone":{"0":1,"1":2}})",
        R"({"type":"pos",)" + body + R"(,"boneZone":"Legs"})",
        R"({"type":"pos",)" + body + R"(,"mutations":["a",1]})",
        R"({"type":"pos",)" + body + R"(,"group":9223372036854775808})",
        R"({"type":"pos",)" + body + R"(,"group":1.0})",
        R"({"type":"server","t":1,"skin":{"body":1}})",
        R"({"type":"server","t":1,"skin":[]})",
        // a fault inside a skipped value still fails the message
        R"({"type":"pos",)" + body + R"(,"junk":[1,]})",
        "{" + body + R"(,"junk":"\ud800","type":"pos"})",
    };
    // Each row should break one rule on an otherwise valid message. Keep that when editing
    // pos_fields: if the shared body stopped being valid, the rows built on it would still be
    // refused, but for the wrong reason.
    for (const std::string& text : rows) {
        EXPECT_FALSE(decode<Live>(text)) << text;
        // Rows with broken JSON, such as the trailing comma in [1,], have no tree and are checked
        // in text form only. The rows that repeat the tag do parse, so the value form must refuse
        // them by itself.
        if (const auto tree = parse(text)) {
            EXPECT_FALSE(decode_value<Live>(*tree)) << text;
        }
    }
}

TEST(JsonTaggedUnion, OptionalsEnumsMapsAndFreeValues) {
    const auto pos = decode<Live>(R"({"type":"pos",)" + pos_fields +
                                  R"(,"bone":[40,100],"boneZone":"legs","group":-7,"unknown":{"a":[1]}})");
    ASSERT_TRUE(pos) << pos.error().describe();
    const std::string text = encode(*pos);
    // The closing brace in the searched text matters: it shows that group is the last thing
    // written, so nothing follows from the skipped input. The integers 40 and 100 gain a fraction
    // because Pair holds doubles, while group stays an integer.
    EXPECT_NE(text.find(R"("bone":[40.0,100.0],"boneZone":"legs","mutations":[],"group":-7})"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("unknown"), std::string::npos);

    const auto server = decode<Live>(
        R"({"maxPlayers":5,"skin":{"body":"#111111","eyes":"#222222","body":"#333333","markings":"#444444"},)"
        R"("extra":{"b":1,"a":2.50,"n":[{"z":null,"y":-0}]},"cause":"lava","note":null,"t":1.5,"type":"server"})");
    ASSERT_TRUE(server) << server.error().describe();
    const auto& s = std::get<ServerMsg>(*server);
    EXPECT_EQ(s.cause, Cause::unknown);  // an unlisted text falls back
    // Output follows json_fields, not the input, where t and the tag came last. The missing map is
    // written as an empty string, and the second "body" has replaced the first. Inside extra the 1
    // stays an integer, while -0 is written as -0.0 so that the sign survives.
    EXPECT_EQ(encode(*server),
              R"({"type":"server","t":1.5,"map":"","maxPlayers":5,)"
              R"("skin":{"body":"#333333","eyes":"#222222","markings":"#444444"},)"
              R"("extra":{"a":2.5,"b":1,"n":[{"y":-0.0,"z":null}]},"cause":"unknown","note":null})");

    // The tree form: keys sorted at every level, "type" where it sorts.
    EXPECT_EQ(to_text(to_value(*server)),
              R"({"cause":"unknown","extra":{"a":2.5,"b":1,"n":[{"y":-0.0,"z":null}]},"map":"","maxPlayers":5,)"
              R"("note":null,"skin":{"body":"#333333","eyes":"#222222","markings":"#444444"},"t":1.5,"type":"server"})");

    // An empty map is written as {}, an absent one not at all.
    const auto empty_skin = decode<Live>(R"({"type":"server","t":1,"skin":{}})");
    ASSERT_TRUE(empty_skin);
    EXPECT_NE(encode(*empty_skin).find(R"("skin":{})"), std::string::npos);
    const auto null_skin = decode<Live>(R"({"type":"server","t":1,"skin":null})");
    ASSERT_TRUE(null_skin);
    // Null for the optional map means none, so the key disappears, in contrast to the empty map
    // above.
    EXPECT_EQ(encode(*null_skin).find("skin"), std::string::npos);
}

TEST(JsonTaggedUnion, VoiceControlMessages) {
    struct Row {
        std::string text;
        bool reads;
        // The position of the alternative in In: 0 for Ready, 1 for Pong, 2 for Status. Reordering
        // the variant means renumbering the rows.
        std::size_t kind = 0;
    };
    // In array form the tag takes the first position and the fields follow, so ["pong",42] reads,
    // but a missing, extra or misplaced element does not. The status row carrying a radius shows
    // that a key is known only to the chosen alternative: there it is skipped like any unknown
    // key.
    const Row rows[] = {
        {R"({"radius":5,"type":"ready"})", true, 0},
        {R"({"type":"ready","radius":0})", true, 0},
        {R"({"type":"ready","radius":4294967295})", true, 0},
        {R"({"type":"ready","radius":4294967296})", false},
        {R"({"type":"ready","radius":-1})", false},
        {R"({"type":"ready","radius":-0})", false},
        {R"({"type":"ready","radius":5.0})", false},
        {R"({"type":"ready","radius":5e0})", false},
        {R"({"type":"ready","radius":"5"})", false},
        {R"({"type":"pong","c":18446744073709551615})", true, 1},
        {R"({"type":"pong","c":18446744073709551616})", false},
        {R"({"type":"status","radius":1,"x":[{"a":[{}]}],"inGame":true})", true, 2},
        {R"({"type":"status","inGame":1})", false},
        {R"({"type":"status","inGame":null})", false},
        {R"({"type":"status","inGame":true,"inGame":true})", false},
        {R"({"type":"status"})", false},
        {R"({"type":"Ready","radius":1})", false},
        {R"({"type":"ping","c":1})", false},
        {R"(["pong",42])", true, 1},
        {R"(["pong"])", false},
        {R"(["pong",42,1])", false},
        {R"([])", false},
        {R"([42,"pong"])", false},
        {R"({"type":"ready","radius":5} )", true, 0},
        {R"({"type":"ready","radius":5}{})", false},
    };
    for (const Row& row : rows) {
        const auto in = decode<In>(row.text);
        EXPECT_EQ(in.has_value(), row.reads) << row.text << (in ? "" : ": " + in.error().describe());
        if (in && row.reads) {
            EXPECT_EQ(in->index(), row.kind) << row.text;
        }
    }
    // The loop checks only which alternative was chosen; these two check that the value arrived as
    // well, once from the array form and once with the field placed before the tag.
    EXPECT_EQ(std::get<Pong>(*decode<In>(R"(["pong",42])")).c, 42u);
    EXPECT_EQ(std::get<Ready>(*decode<In>(R"({"radius":5,"type":"ready"})")).radius, 5u);

    // The message object is level one, so 126 arrays reach the limit of 127 exactly and one more
    // exceeds it. The tag does not add a level.
    const std::string deep = R"({"type":"status","inGame":true,"x":)" + std::string(126, '[') +
                             std::string(126, ']') + "}";
    EXPECT_TRUE(decode<In>(deep));
    const std::string too_deep = R"({"type":"status","inGame":true,"x":)" + std::string(127, '[') +
                                 std::string(127, ']') + "}";
    EXPECT_FALSE(decode<In>(too_deep));
}

}  // namespace
}  // namespace orvane::json
