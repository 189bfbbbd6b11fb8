// Reading and writing again a live "pos" message and a whole settings file, against
// nlohmann::json's parse + dump in the same run.
//
//   Pos/Record      the live feed's path: text -> record (strict, tag anywhere) -> compact text
//   Pos/Tree        text -> value tree -> compact text
//   Settings/Tree   the settings file: text (repeated keys refused) -> tree -> pretty text
//   */Nlohmann      nlohmann::json::parse + dump() (dump(2) for the settings file)
//   */NlohmannOrdered  the same with nlohmann::ordered_json, which keeps member order as we do
//   Settings/DeepRefused  a settings file nested 100,000 levels deep, refused at the depth limit
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/json.hpp"

namespace {

namespace json = orvane::json;

// A live "pos" message with the optional members the service sends while a dinosaur is alive.
constexpr std::string_view pos_text =
    R"({"type":"pos","t":1734000123456,"steamId":"76561198000000001",)"
    R"("pos":{"x":-123456.78,"y":234567.89,"z":12345.6,"yaw":87.5},)"
    R"("health":[850.5,1000],"stamina":[420,600],)"
    R"("injury":{"fractured":false,"bleeding":0.35,"bleedPct":12.5},)"
    R"("bone":[95,100],"blood":[4800,5000],"oxygen":[100,100],"boneZone":"legs"})";

// A settings file as the host writes it (pretty), with every record of the tree.
constexpr std::string_view settings_text = R"json({
  "rev": 1,
  "autostart": false,
  "overlay": {
    "showWithoutGame": false,
    "minimap": {
      "enabled": true,
      "style": "square",
      "size": 240,
      "zoom": 3.0,
      "dotSize": 1.0,
      "marker": "arrow",
      "friends": true,
      "party": true,
      "clan": true,
      "aiZones": true,
      "zones": true,
      "border": true,
      "place": {
        "anchor": "top-right",
        "offsetX": 24,
        "offsetY": 24
      }
    },
    "stats": {
      "enabled": true,
      "attach": true,
      "attachStyle": "numbers",
      "style": "bars",
      "items": {
        "dino": true,
        "health": true,
        "stamina": true,
        "hunger": true,
        "thirst": true,
        "bone": true,
        "injury": false,
        "mutations": false
      },
      "place": {
        "anchor": "top-right",
        "offsetX": 24,
        "offsetY": 280
      },
      "scale": 1.0
    },
    "hud": {
      "mode": "custom",
      "preset": "compass",
      "scale": {
        "compass": 1.0,
        "compassArc": 1.0,
        "bars": 1.0,
        "arcRings": 1.0
      },
      "autoSide": true,
      "hideInfo": false,
      "place": {
        "anchor": "top-right",
        "offsetX": 24,
        "offsetY": 24
      }
    },
    "voice": true,
    "kills": false,
    "killsPos": {
      "x": 0,
      "y": 24
    },
    "prime": true,
    "primeAt": {
      "x": 24,
      "y": 24
    },
    "damageNumbers": {
      "enabled": true,
      "incoming": true,
      "scale": 1.0,
      "outline": true,
      "duration": 1.0,
      "offset": 48,
      "colors": {
        "normal": "#efe6c6",
        "crit": "#d9bb72",
        "bone": "#ffffff",
        "fracture": "#ffffff",
        "incoming": "#ff6b5b"
      }
    },
    "notifyAt": "top-left"
  },
  "hotkeys": {
    "settings": "Ctrl+Shift+O",
    "bigMap": "M",
    "zoomIn": "Alt+=",
    "zoomOut": "Alt+-",
    "ptt": "T",
    "menu": "F8",
    "hide": "F9",
    "cardShare": "F6",
    "cardOpen": "F7"
  },
  "voice": {
    "enabled": true,
    "inputDevice": "Micro USB (Tai nghe Vịt)",
    "outputDevice": null,
    "mode": "ptt",
    "vadThreshold": -45.0,
    "micGain": 1.0,
    "volume": 0.7,
    "friends": true,
    "muted": false,
    "deafened": false,
    "pan": true,
    "echo": false
  },
  "crashReports": true
})json";

// --- the "pos" message as records -----------------------------------------------------------

using Pair = std::array<double, 2>;
// The order must match EnumTexts<BoneZone> below, which ties names to values by position alone:
// head is 0 and "head", legs is 2 and "legs".
enum class BoneZone { head, body, legs };

// The four coordinates that pos_text carries are required. nx and ny are not, and pos_text has
// neither, so this benchmark does not exercise reading them.
struct Position {
    double x = 0, y = 0, z = 0, yaw = 0, nx = 0, ny = 0;
    static constexpr auto json_fields() {
        return json::fields(json::field("x", &Position::x).required(), json::field("y", &Position::y).required(),
                            json::field("z", &Position::z).required(),
                            json::field("yaw", &Position::yaw).required(), json::field("nx", &Position::nx),
                            json::field("ny", &Position::ny));
    }
};

// bleed_pct and clogged are optionals, so a missing member stays distinct from 0 or false.
// pos_text has "bleedPct" but no "clogged", which puts both cases into one decode.
struct Injury {
    bool fractured = false;
    double bleeding = 0;
    std::optional<double> bleed_pct;
    std::optional<bool> clogged;
    static constexpr auto json_fields() {
        return json::fields(json::field("fractured", &Injury::fractured).required(),
                            json::field("bleeding", &Injury::bleeding).required(),
                            json::field("bleedPct", &Injury::bleed_pct).omit_when_none(),
                            json::field("clogged", &Injury::clogged).omit_when_none());
    }
};

// The message's "type" is not among the fields: json_tag names the kind, and decoding Message
// picks this alternative by it. The Pair members stand for two-element arrays such as
// [850.5,1000]. The optional ones may be missing from the text, while a message without a required
// one is refused.
struct Pos {
    static constexpr std::string_view json_tag = "pos";
    double t = 0;
    std::string steam_id;
    Position pos;
    Pair health{};
    Pair stamina{};
    Injury injury;
    std::optional<Pair> bone, blood, oxygen;
    std::optional<BoneZone> bone_zone;
    static constexpr auto json_fields() {
        return json::fields(json::field("t", &Pos::t).required(), json::field("steamId", &Pos::steam_id).required(),
                            json::field("pos", &Pos::pos).required(), json::field("health", &Pos::health).required(),
                            json::field("stamina", &Pos::stamina).required(),
                            json::field("injury", &Pos::injury).required(),
                            json::field("bone", &Pos::bone).omit_when_none(),
                            json::field("blood", &Pos::blood).omit_when_none(),
                            json::field("oxygen", &Pos::oxygen).omit_when_none(),
                            json::field("boneZone", &Pos::bone_zone).omit_when_none());
    }
};

// Stands in for the 18-kind message union: the tag is looked up among several kinds.
struct Other {
    // Differs from the tag in pos_text, so choosing Pos takes a real comparison of tags. Message
    // lists this kind first, which means the match is not simply the first alternative.
    static constexpr std::string_view json_tag = "player";
    double t = 0;
    static constexpr auto json_fields() { return json::fields(json::field("t", &Other::t).required()); }
};

using Message = std::variant<Other, Pos>;

}  // namespace

// A template may be specialised only in a namespace that encloses it, so the unnamed namespace
// closes before this and opens again after it. The specialisation also has to come before the
// first decode or encode of a BoneZone, since that use would otherwise instantiate the general
// template.
template <>
struct orvane::json::EnumTexts<BoneZone> {
    static constexpr std::array<std::string_view, 3> texts{"head", "body", "legs"};
};

namespace {

// Counts the input text alone, not the text written back, so the rates of all benchmarks on one
// text share the same base. Call it after the loop, when iterations() is final.
void set_bytes(benchmark::State& state, std::string_view text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Decodes straight into the records, with no value tree in between, and writes them through a
// Writer bound to `out`.
void BM_Pos_Record(benchmark::State& state) {
    std::string out;
    for (auto _ : state) {
        auto msg = json::decode<Message>(pos_text);
        if (!msg) state.SkipWithError("decode failed");
        // The string lives outside the loop, and clear() leaves its storage in place. The message
        // is close to 300 characters, so it outgrows the 128 reserved in the first pass; later
        // passes reuse that larger buffer, and reserve() then has nothing to do. The Tree and
        // Nlohmann variants build a new string in each pass, so their figures include that
        // allocation.
        out.clear();
        out.reserve(128);
        json::Writer writer(out);
        json::encode(writer, *msg);
        // Makes the result count as used, so the optimiser cannot drop the work that produced it.
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, pos_text);
}
BENCHMARK(BM_Pos_Record);

// The same text through the general value tree: compared with BM_Pos_Record, the difference is the
// cost of building the tree and of a fresh output string.
void BM_Pos_Tree(benchmark::State& state) {
    for (auto _ : state) {
        auto value = json::parse(pos_text);
        if (!value) state.SkipWithError("parse failed");
        std::string out = json::to_text(*value);
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, pos_text);
}
BENCHMARK(BM_Pos_Tree);

// nlohmann::json keeps an object's members sorted by key, so this output starts with "blood"
// although the text starts with "type". Parsing pays for the sorted insertion.
void BM_Pos_Nlohmann(benchmark::State& state) {
    for (auto _ : state) {
        auto value = nlohmann::json::parse(pos_text);
        std::string out = value.dump();
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, pos_text);
}
BENCHMARK(BM_Pos_Nlohmann);

// ordered_json keeps members in the order read, so "type" stays first. This is the closer
// comparison for a reader that preserves order.
void BM_Pos_NlohmannOrdered(benchmark::State& state) {
    for (auto _ : state) {
        auto value = nlohmann::ordered_json::parse(pos_text);
        std::string out = value.dump();
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, pos_text);
}
BENCHMARK(BM_Pos_NlohmannOrdered);

void BM_Settings_Tree(benchmark::State& state) {
    // Refusing repeated keys adds a check for each object member, which the nlohmann variants do
    // not make: there a repeated key is accepted. The depth limit of 127 is far from reached, as
    // settings_text nests four objects at its deepest (root, overlay, stats, items).
    const json::ReadOptions options{.max_depth = 127, .reject_duplicate_keys = true};
    for (auto _ : state) {
        auto value = json::parse(settings_text, options);
        if (!value) state.SkipWithError("parse failed");
        // Pretty layout, to match both the form of settings_text and the dump(2) of the two
        // nlohmann variants.
        std::string out = json::to_text(*value, json::Layout::pretty);
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, settings_text);
}
BENCHMARK(BM_Settings_Tree);

void BM_Settings_Nlohmann(benchmark::State& state) {
    for (auto _ : state) {
        auto value = nlohmann::json::parse(settings_text);
        // The argument is the indent width: 2 gives line breaks and two spaces per level, where
        // dump() without it writes compact text.
        std::string out = value.dump(2);
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, settings_text);
}
BENCHMARK(BM_Settings_Nlohmann);

// Member order survives here, so the output follows settings_text from "rev" to "crashReports";
// the sorted variant above would begin with "autostart".
void BM_Settings_NlohmannOrdered(benchmark::State& state) {
    for (auto _ : state) {
        auto value = nlohmann::ordered_json::parse(settings_text);
        std::string out = value.dump(2);
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, settings_text);
}
BENCHMARK(BM_Settings_NlohmannOrdered);

// A settings file nested 100,000 levels deep, as someone may plant it: the reader refuses it at
// its depth limit, before the rest of the text costs anything.
void BM_Settings_DeepRefused(benchmark::State& state) {
    const std::size_t levels = 100000;
    // Built once, outside the timed loop. The brackets balance, so the text is valid JSON and only
    // its depth can get it refused: 26 characters of opening, 200,000 brackets and the closing
    // brace make 200,027. The ordinary member in front makes the reader accept something before it
    // meets the nesting.
    const std::string deep = R"({"crashReports":false,"x":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
    for (auto _ : state) {
        auto value = json::parse(deep);
        // The test is the reverse of the other benchmarks: a value is the failure here and an
        // error the expected result.
        if (value) state.SkipWithError("a 100,000-deep text was read");
        benchmark::DoNotOptimize(value);
    }
    // Counts the whole text although reading stops at the depth limit, so the byte rate is no
    // measure of reading speed. Compare the time per pass instead.
    set_bytes(state, deep);
}
BENCHMARK(BM_Settings_DeepRefused);

}  // namespace
