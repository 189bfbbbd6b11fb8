// The live feed's path for one frame: parse_live_message, then encode_live_message into a fresh
// 128-byte buffer, for typical "pos", "player" and "kill" messages; against nlohmann::json's
// parse + dump() of the same text in the same run.
//
//   Live/<kind>/Codec      parse_live_message + encode_live_message
//   Live/<kind>/Nlohmann   nlohmann::json::parse + dump()
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "live/message_codec.hpp"

namespace {

// The same text as in json_bench.cpp, so the codec's figures can be set beside those of Pos/Record
// there.
constexpr std::string_view pos_text =
    R"({"type":"pos","t":1734000123456,"steamId":"76561198000000001",)"
    R"("pos":{"x":-123456.78,"y":234567.89,"z":12345.6,"yaw":87.5},)"
    R"("health":[850.5,1000],"stamina":[420,600],)"
    R"("injury":{"fractured":false,"bleeding":0.35,"bleedPct":12.5},)"
    R"("bone":[95,100],"blood":[4800,5000],"oxygen":[100,100],"boneZone":"legs"})";

// The broadest of the three: objects inside objects, lists of strings, number pairs, and a name
// whose "ẫ" takes three bytes in UTF-8.
constexpr std::string_view player_text =
    R"({"type":"player","t":1734000123456,"steamId":"76561198000000001","name":"Mẫu","online":true,)"
    R"("dino":{"class":"Tyrannosaurus","growth":0.8125,"elder":false,"prime":true,"sex":"F",)"
    R"("mutations":["Hemomania","Reabsorption","Efficient Digestion"],)"
    R"("skin":{"markings":"#3a2f1c","body":"#8c6d3f","flank":"#6b5232","underbelly":"#d9c7a1",)"
    R"("detail":"#2b2118","eyes":"#e0b43c","maleDisplay":"#a83232"},)"
    R"("primeObjectives":{"sanctuary":true,"bornFromEgg":false,"perfectDiet":true,"greatMigration":false,)"
    R"("migration":1,"patrol":3,"notInfertile":true,"noMuscleSpasms":true,"raiseJuvenile":false,)"
    R"("speciesBonus":true,"migrationZones":["North Lake"],"patrolZones":["Ridge","Delta","Marsh"],"completed":6}},)"
    R"("pos":{"x":-123456.78,"y":234567.89,"z":12345.6,"yaw":87.5},)"
    R"("vitals":{"health":[850.5,1000],"stamina":[420,600],"hunger":[310.25,500],"thirst":[120,400],)"
    R"("bone":[95,100],"blood":[4800,5000],"oxygen":[100,100],"boneZone":"legs",)"
    R"("nutrients":{"protein":[80,100],"carbs":[55.5,100],"lipids":[20,100]}},)"
    R"("injury":{"fractured":false,"bleeding":0.35,"bleedPct":12.5,"clogged":false},)"
    R"("group":{"id":4711,"leader":true}})";

// Killer and victim have the same members but differ in values: growth is the integer 1 in one and
// 0.62 in the other, so one field is read from both forms of number.
constexpr std::string_view kill_text =
    R"({"type":"kill","id":"k-1734000123456-42","t":1734000123456,"cause":"player",)"
    R"("killer":{"kind":"player","name":"Rex Hunter","steamId":"76561198000000002","class":"Tyrannosaurus",)"
    R"("sex":"M","growth":1,"prime":true,"elder":true},)"
    R"("victim":{"kind":"player","name":"Mẫu","steamId":"76561198000000001","class":"Carnotaurus",)"
    R"("sex":"F","growth":0.62,"prime":false,"elder":false},)"
    R"("pos":{"x":-123456.78,"y":234567.89,"z":12345.6}})";

// Shared by the three kinds; the text comes from the BENCHMARK_CAPTURE lines below.
void run_codec(benchmark::State& state, std::string_view text) {
    for (auto _ : state) {
        auto message = orvane::parse_live_message(text);
        if (!message) {
            state.SkipWithError("parse failed");
            // Leaves the loop because the encoding below dereferences `message`, which holds no
            // value after a failed parse. Breaking out is allowed once SkipWithError has been
            // called.
            break;
        }
        // A new string in each pass, unlike the reused one in json_bench.cpp's Pos/Record. All
        // three texts are longer than 128 characters, so the time includes the first allocation
        // and the growth after it.
        std::string out;
        out.reserve(128);
        if (!orvane::encode_live_message(*message, out)) state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Needs no check after parsing: nlohmann reports malformed text by throwing, not through the
// returned value.
void run_nlohmann(benchmark::State& state, std::string_view text) {
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        std::string out = value.dump();
        benchmark::DoNotOptimize(out.data());
    }
    // Input bytes only, as in run_codec, so the two rates for one text compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The library puts the function's name in front, so this one is listed as
// run_codec/Live/pos/Codec. A filter of Live/pos therefore selects this line and the next, and
// leaves the other kinds out.
BENCHMARK_CAPTURE(run_codec, Live/pos/Codec, pos_text);
BENCHMARK_CAPTURE(run_nlohmann, Live/pos/Nlohmann, pos_text);
BENCHMARK_CAPTURE(run_codec, Live/player/Codec, player_text);
BENCHMARK_CAPTURE(run_nlohmann, Live/player/Nlohmann, player_text);
BENCHMARK_CAPTURE(run_codec, Live/kill/Codec, kill_text);
BENCHMARK_CAPTURE(run_nlohmann, Live/kill/Nlohmann, kill_text);

}  // namespace
