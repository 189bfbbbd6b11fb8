// Fuzz target for the live message codec.
//
// Property: any input either fails to read, or reads into a message that
//   - writes without error, "type" first;
//   - reads back from its written text to the same message, which writes the same text again;
//   - has a value tree whose sorted text equals the written text's own members, sorted.
// An input longer than the length limit must fail.
//
// Two ways to build it:
//
// libFuzzer (clang 16; the concepts macro as in scripts/fuzz):
//   clang++-16 -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
//         -ffp-contract=off -Wno-macro-redefined -D__cpp_concepts=202002L -Ihost/src
//         tools/fuzz/live_codec_fuzz.cpp host/src/live/message_codec.cpp host/src/core/json_value.cpp
//         host/src/core/json_reader.cpp host/src/core/json_writer.cpp host/src/core/json_record.cpp
//         -o build/fuzz/live_codec_fuzz
//
// A plain driver with any compiler (-DORVANE_FUZZ_STANDALONE): mutates built-in seeds of every
// kind (and the files given) for a bounded time, keeping inputs that read as new seeds.
//   g++ -std=c++23 -O1 -g -fsanitize=address,undefined -ffp-contract=off -DORVANE_FUZZ_STANDALONE
//         -Ihost/src tools/fuzz/live_codec_fuzz.cpp host/src/live/message_codec.cpp
//         host/src/core/json_value.cpp host/src/core/json_reader.cpp host/src/core/json_writer.cpp
//         host/src/core/json_record.cpp -o build/fuzz/live_codec_fuzz_gcc
//   build/fuzz/live_codec_fuzz_gcc [-seconds=N] [-seed=N] [FILE...]   (FILEs are replayed first)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "live/message_codec.hpp"

namespace {

namespace json = orvane::json;

[[noreturn]] void fail(std::string_view what, std::string_view input, std::string_view detail = {}) {
    std::fprintf(stderr, "live_codec_fuzz: %.*s\n  input:  %.*s\n  detail: %.*s\n", static_cast<int>(what.size()),
                 what.data(), static_cast<int>(input.size()), input.data(), static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

// Returns true when the input read as a message.
bool check_one(std::string_view text) {
    const auto message = orvane::parse_live_message(text);
    if (!message) return false;
    if (text.size() > orvane::live_message_max_bytes) fail("read a text above the length limit", text);

    std::string written;
    if (!orvane::encode_live_message(*message, written)) fail("a read message did not write", text);
    const std::string head = std::string("{\"type\":\"") + std::string(orvane::live_message_type(*message)) + "\"";
    if (written.compare(0, head.size(), head) != 0) fail("\"type\" is not the first member", text, written);

    // The written text may exceed the length limit (defaults, ".0", nx and ny are added).
    const auto again = orvane::detail::parse_live_message_unbounded(written);
    if (!again) fail("the written text does not read", text, written + "\n  " + again.error().describe());
    if (!(*again == *message)) fail("the written text reads as another message", text, written);
    std::string rewritten;
    if (!orvane::encode_live_message(*again, rewritten) || rewritten != written) {
        fail("writing is not stable", text, written + "\n  " + rewritten);
    }

    const auto value = orvane::live_message_to_value(*message);
    if (!value) fail("a read message has no value tree", text);
    auto tree = json::parse(written, json::ReadOptions{.max_depth = json::max_depth_ceiling});
    if (!tree) fail("the written text is not JSON", text, written);
    json::sort_object_keys(*tree);
    const std::string from_value = json::to_text(*value);
    const std::string from_text = json::to_text(*tree);
    if (from_value != from_text) fail("the value tree differs from the text", text, from_value + "\n  " + from_text);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_one(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

#ifdef ORVANE_FUZZ_STANDALONE

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

// One message of each kind, with most optional fields present, and a few envelopes.
const char* const seeds[] = {
    R"({"type":"player","t":1734000000000,"steamId":"76561198000000001","name":"M\u1ea9u","online":true,"dino":{"class":"Rex","growth":0.75,"elder":false,"prime":true,"sex":"F","mutations":["Hemomania"],"skin":{"body":"#112233","eyes":"#445566"},"primeObjectives":{"sanctuary":true,"migration":2,"patrol":4,"migrationZones":["a"],"completed":7}},"pos":{"x":-123456.78,"y":234567.89,"z":12345.6,"yaw":87.5,"nx":0.1,"ny":0.2},"vitals":{"health":[850.5,1000],"stamina":[420,600],"hunger":[1,2],"thirst":[3,4],"bone":[5,6],"blood":[7,8],"oxygen":[9,10],"boneZone":"legs","nutrients":{"protein":[1,2],"carbs":[3,4],"lipids":[5,6]}},"injury":{"fractured":false,"bleeding":0.35,"bleedPct":12.5,"clogged":true},"group":{"id":-7,"leader":true}})",
    R"({"type":"pos","t":1734000123456,"steamId":"s","pos":{"x":1,"y":2,"z":3,"yaw":4},"health":[1,2],"stamina":[3,4],"injury":{"fractured":true,"bleeding":0},"bone":[1,1],"blood":[2,2],"oxygen":[3,3],"boneZone":"head"})",
    R"({"type":"friend","t":3,"steamId":"f","name":"B","online":true,"dino":{"class":"Rex","growth":1,"sex":"M"},"pos":{"x":0,"y":0,"z":0,"yaw":0}})",
    R"({"t":5,"type":"friends","ids":["a","b"]})",
    R"({"type":"mate","t":4,"steamId":"m","name":"n","online":true,"leader":true,"dino":null,"pos":{"x":9,"y":-9,"z":0,"yaw":1e2}})",
    R"({"type":"card","t":5,"shareId":"sh","expiresAt":65,"distanceM":12,"from":{"name":"A","avatar":"u","class":"Rex","sex":"F","growth":0.5,"prime":true,"clan":{"tag":"T","name":"C"},"level":4294967295},"card":{"birth":"b","team":"t","motto":"m","avatar":"dino"}})",
    R"({"type":"friend-request","t":6,"id":{"b":1,"a":[2.50,-0,null]},"from":{"name":"B","avatar":null},"via":"code"})",
    R"({"type":"battle","t":7,"id":"b","phase":"fight","summonAt":1,"returnAt":2,"fightAt":3,"endAt":4,"myTeam":0,"teams":[{"players":[{"name":"P","class":"Rex","alive":true,"hpPct":100}]},{}],"winner":1,"reason":"timeout","error":null})",
    R"({"type":"clanmate","t":1,"steamId":"c","name":"n","online":true,"dino":{"class":"R","growth":0.1},"pos":{"x":1,"y":1,"z":1,"yaw":1},"clanId":17,"color":"#f00","role":"r","hidden":{"dino":true}})",
    R"({"type":"clan","id":"x","tag":"TG","color":"#fff","ids":["a"],"t":9})",
    R"({"type":"aizones","t":1,"zones":[{"id":"z","name":"Z","center":[-438762.91,416920.48,300],"radiusM":250,"openedAt":1,"closesAt":2,"alive":3,"cap":4,"big":5,"species":["Rex"],"nx":9}],"next":[1,"a",null,{"b":1,"a":2}]})",
    R"({"type":"aizone-open","t":1,"id":"z","name":"Z","species":["a"],"closesAt":5})",
    R"({"type":"party","t":1,"id":9223372036854775807,"leader":"L","members":["L"],"route":[{"x":1,"y":0,"z":5}]})",
    R"({"type":"kill","id":"k","t":8,"cause":"meteor","killer":{"kind":"player","name":"K","steamId":"7","class":"Rex","sex":"M","growth":1,"prime":true,"elder":false},"victim":{"kind":"ai"},"pos":{"x":1,"y":2,"z":3},"battle":"b1"})",
    R"({"type":"damage","id":"d","t":9,"source":{"kind":"env"},"target":{"kind":"ai"},"amount":12,"fracture":false,"bone":true,"crit":true,"crush":false,"bleed":true,"zone":"head"})",
    R"({"type":"server","t":10,"name":"S","online":30,"maxPlayers":100,"map":"m","reachable":true,"restart":{"at":20,"kind":"admin"}})",
    R"({"type":"notify","t":1,"id":-9223372036854775808,"kind":"refund","title":"T","body":"B","meta":{"z":[1e16,1.5e-7]},"important":true})",
    R"({"id":5,"type":"notify-revoke","t":3})",
    R"(["kill","k",8,"fall",null,{"kind":"ai"}])",
};

// Tokens that mutations insert: structure, keys, enumeration texts and edge numbers.
const char* const tokens[] = {
    "{", "}", "[", "]", ":", ",", "\"", "null", "true", "false", "-0", "0", "1", "-1", "1.0", "1e16", "1.5e-7",
    "1e400", "4294967295", "4294967296", "9223372036854775807", "9223372036854775808", "-9223372036854775809",
    "\"type\":", "\"type\":\"kill\",", "\"t\":", "\"id\":", "\"pos\":", "\"nx\":", "\"x\":", "\"center\":",
    "\"kind\":", "\"sex\":\"F\"", "\"cause\":", "\"meta\":", "\"hidden\":", "\"skin\":", "\"teams\":",
    "\"route\":", "\"zones\":", "\"restart\":", "\"group\":", "\"primeObjectives\":{}", "\"boneZone\":\"legs\"",
    "\"player\"", "\"pos\"", "\"friend\"", "\"friends\"", "\"mate\"", "\"card\"", "\"friend-request\"",
    "\"battle\"", "\"clanmate\"", "\"clan\"", "\"aizones\"", "\"aizone-open\"", "\"party\"", "\"kill\"",
    "\"damage\"", "\"server\"", "\"notify\"", "\"notify-revoke\"", "\"env\"", "\"ai\"", "\"M\"", "\"head\"",
    "\\u0000", "\\ud83d\\ude00", "\\ud800", "\xC3\xA9", "\xED\xA0\x80", " ", "\t", "[[[[[[[[", "]]]]]]]]",
};

std::string mutate(std::mt19937_64& rng, const std::vector<std::string>& corpus) {
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::string s = corpus[pick(corpus.size())];
    const int steps = 1 + static_cast<int>(pick(4));
    for (int k = 0; k < steps; ++k) {
        const std::size_t at = s.empty() ? 0 : pick(s.size() + 1);
        switch (pick(6)) {
            case 0:  // overwrite one byte
                if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
                break;
            case 1:  // insert a token
                s.insert(at, tokens[pick(std::size(tokens))]);
                break;
            case 2: {  // delete a short run
                if (at < s.size()) s.erase(at, 1 + pick(8));
                break;
            }
            case 3: {  // repeat a run
                if (at < s.size()) {
                    const std::string run = s.substr(at, 1 + pick(24));
                    s.insert(pick(s.size() + 1), run);
                }
                break;
            }
            case 4: {  // splice with another input
                const std::string& other = corpus[pick(corpus.size())];
                const std::size_t from = other.empty() ? 0 : pick(other.size());
                s = s.substr(0, at) + other.substr(from);
                break;
            }
            default: {  // swap a digit
                const std::size_t i = s.empty() ? 0 : pick(s.size());
                if (i < s.size() && s[i] >= '0' && s[i] <= '9') s[i] = static_cast<char>('0' + pick(10));
                break;
            }
        }
    }
    if (s.size() > 70000) s.resize(70000);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 30;
    std::uint64_t seed = std::random_device{}();
    std::vector<std::string> corpus(std::begin(seeds), std::end(seeds));
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("-seconds=")) {
            seconds = std::strtod(argv[i] + 9, nullptr);
        } else if (arg.starts_with("-seed=")) {
            seed = std::strtoull(argv[i] + 6, nullptr, 10);
        } else {
            std::ifstream file(argv[i], std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (check_one(text)) corpus.push_back(text);
            ++replayed;
        }
    }
    for (const char* s : seeds) {
        if (!check_one(s)) std::fprintf(stderr, "seed does not read: %s\n", s);
    }
    // Long inputs: at, above and far above the limit.
    const std::string head = R"({"type":"friends","ids":[],"pad":")";
    const std::string at_limit = head + std::string(orvane::live_message_max_bytes - head.size() - 2, 'a') + "\"}";
    if (!check_one(at_limit)) fail("a text at the length limit did not read", head);
    if (check_one(at_limit + " ")) fail("a text above the length limit read", head);

    std::mt19937_64 rng(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::size_t runs = 0, read = 0;
    while (std::chrono::steady_clock::now() < end) {
        for (int batch = 0; batch < 256; ++batch) {
            const std::string input = mutate(rng, corpus);
            ++runs;
            if (check_one(input)) {
                ++read;
                // Keep a bounded set of inputs that read, so mutations stay near valid messages.
                if (corpus.size() < 4096) {
                    corpus.push_back(input);
                } else {
                    corpus[std::size(seeds) + rng() % (corpus.size() - std::size(seeds))] = input;
                }
            }
        }
    }
    std::printf("live_codec_fuzz: seed %llu, %zu replayed, %zu runs, %zu read as messages, corpus %zu\n",
                static_cast<unsigned long long>(seed), replayed, runs, read, corpus.size());
    return 0;
}

#endif
