/*
 * Table-driven checks of the voice control text, both ways. Incoming JSON goes through
 * parse_voice_message, whose result is tested as a success or failure before its value is read;
 * outgoing pings are compared with voice_ping_text character by character. The tests share no
 * state, so their order does not matter.
 */
#include "voice/control.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

TEST(VoiceControl, MessagesThatRead) {
    // Numbers sit at both ends of their range: 4294967295 is the largest 32-bit radius and
    // 18446744073709551615 the largest 64-bit c. The array form gives the tag first, then the
    // single value.
    const struct {
        std::string text;
        In expected;
    } cases[] = {
        {R"({"type":"ready","radius":5})", {In::Ready{5}}},
        {R"({"radius":5,"type":"ready"})", {In::Ready{5}}},  // the tag may come last
        {R"({"type":"ready","radius":0})", {In::Ready{0}}},
        {R"({"type":"ready","radius":4294967295})", {In::Ready{4294967295u}}},
        {R"({"type":"pong","c":18446744073709551615})", {In::Pong{18446744073709551615u}}},
        {R"({"type":"pong","c":0})", {In::Pong{0}}},
        {R"({"type":"status","inGame":true})", {In::Status{true}}},
        {R"({"type":"near","inGame":false})", {In::Near{false}}},
        // Other keys, the other kinds' field keys among them, are dropped whatever they hold.
        {R"({"radius":"x","type":"status","x":[{"a":[1,{"b":null}]}],"c":-1.5,"inGame":false})", {In::Status{false}}},
        {R"(["pong",42])", {In::Pong{42}}},
        {R"(["near",true])", {In::Near{true}}},
        {" \t\r\n{\"type\":\"near\",\"inGame\":true}\n\t ", {In::Near{true}}},
        {R"({"typ\u0065":"ready","radius":7})", {In::Ready{7}}},  // keys compared after unescaping
    };
    for (const auto& c : cases) {
        auto got = parse_voice_message(c.text);
        // ASSERT, not EXPECT: the next line dereferences the result, which holds no value after a
        // failure.
        ASSERT_TRUE(got) << c.text << ": " << got.error();
        EXPECT_EQ(*got, c.expected) << c.text;
    }
}

TEST(VoiceControl, MessagesThatFail) {
    // Integers are judged by their spelling, not just their value: -0, 5.0 and 5e0 fail although 0
    // and 5 are accepted. A repeated known key fails even when both values agree, and so does
    // anything but whitespace after the message.
    const std::string cases[] = {
        "",
        "   ",
        R"("ready")",
        "42",
        "null",
        R"({"type":"ready","radius":4294967296})",
        R"({"type":"ready","radius":-1})",
        R"({"type":"ready","radius":-0})",
        R"({"type":"ready","radius":5.0})",
        R"({"type":"ready","radius":5e0})",
        R"({"type":"ready","radius":"5"})",
        R"({"type":"ready","radius":null})",
        R"({"type":"ready"})",
        R"({"type":"pong","c":18446744073709551616})",
        R"({"type":"pong","c":1e3})",
        R"({"type":"status","inGame":1})",
        R"({"type":"status","inGame":null})",
        R"({"type":"status","inGame":"true"})",
        R"({"type":"near"})",
        R"({"type":"near","inGame":true,"inGame":true})",
        R"({"type":"near","type":"near","inGame":true})",
        R"({"type":"Ready","radius":1})",
        R"({"type":"ping","c":1})",
        R"({"type":null,"inGame":true})",
        R"({"type":3,"inGame":true})",
        R"({"Type":"near","inGame":true})",
        R"({"inGame":true})",
        R"(["pong"])",
        R"(["pong",42,1])",
        "[]",
        R"([42,"pong"])",
        R"({"type":"near","inGame":true} {})",
        R"({"type":"near","inGame":true}x)",
        R"({"type":"near","inGame":true,"x":"unterminated})",
        R"({"type":"near","inGame":true,"x":[1,2,]})",
        R"({"type":"near","inGame":true,})",
    };
    for (const auto& text : cases) EXPECT_FALSE(parse_voice_message(text)) << text;
}

TEST(VoiceControl, NestingIsLimitedTo127LevelsInDroppedKeysToo) {
    // Needs levels of at least 2, since at 1 the key "x" would have no value and the text would
    // not be JSON.
    auto nested = [](int levels) {
        // The message's own object is level 1; the dropped key's value adds levels - 1.
        return R"({"type":"near","inGame":true,"x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') +
               "}";
    };
    // The two texts differ by one bracket pair, 126 against 127 inside the object, so only the
    // depth can explain the different outcomes.
    EXPECT_TRUE(parse_voice_message(nested(127)));
    EXPECT_FALSE(parse_voice_message(nested(128)));
}

TEST(VoiceControl, PingText) {
    EXPECT_EQ(voice_ping_text(42), R"({"type":"ping","c":42})");
    // The 22 characters are the whole text, with no spaces, line end or terminator counted.
    EXPECT_EQ(voice_ping_text(42).size(), 22u);
    EXPECT_EQ(voice_ping_text(0), R"({"type":"ping","c":0})");
    // Shows the counter is written as an integer: a double would round this value up to
    // 18446744073709551616.
    EXPECT_EQ(voice_ping_text(18446744073709551615u), R"({"type":"ping","c":18446744073709551615})");
}

}  // namespace
}  // namespace orvane
