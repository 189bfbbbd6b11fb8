/*
 * Checks JSON text output in two ways: by comparing it with literal expected text, and by handing
 * it back to parse and comparing what comes out. The number tests go through f64_text and
 * f32_text, which turn the appending functions into plain value-to-text calls. Random tests take
 * one 64-bit word per round and derive a double and a float from it, with fixed seeds so that a
 * failure comes back on the next run. The layout tests share the document built by sample(), whose
 * insertion order is part of the expected text.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "core/json.hpp"

namespace orvane::json {
namespace {

// The append functions add to a string the caller owns, so starting from an empty one leaves
// exactly the text of this number.
std::string f64_text(double v) {
    std::string out;
    append_f64(out, v);
    return out;
}

std::string f32_text(float v) {
    std::string out;
    append_f32(out, v);
    return out;
}

TEST(JsonWriter, FloatForm) {
    const double inf = std::numeric_limits<double>::infinity();
    // The rows pin where the form changes: 0.00001 is still written in fixed notation but
    // 0.0000099 becomes 9.9e-6, and 9999999999999998.0 is fixed but 1e16 becomes 1e+16. Positive
    // exponents carry a plus sign, and whole numbers in fixed form keep ".0". JSON has no literal
    // for infinity or NaN, so these become null.
    const struct {
        double value;
        const char* text;
    } rows[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {3.0, "3.0"},
        {-45.0, "-45.0"},
        {0.25, "0.25"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {123.0, "123.0"},
        {1734000000000.0, "1734000000000.0"},
        {0.00001, "0.00001"},
        {0.000012345, "0.000012345"},
        {0.000001, "1e-6"},
        {0.0000099, "9.9e-6"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {-1e16, "-1e+16"},
        {1.5e-7, "1.5e-7"},
        {2.5e20, "2.5e+20"},
        {1.2345678901234568e29, "1.2345678901234568e+29"},
        {1e100, "1e+100"},
        {1e-100, "1e-100"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.45413655923803525, "0.45413655923803525"},
        {inf, "null"},
        {-inf, "null"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const auto& row : rows) EXPECT_EQ(f64_text(row.value), row.text) << row.text;
}

TEST(JsonWriter, F32UsesTheShortestF32Digits) {
    // Widening 0.7f to double first would expose digits the float never had, so the digits must be
    // chosen at f32 precision. The form rules are those of the doubles: 16777216.0f stays fixed
    // and 1e20f takes an exponent.
    const struct {
        float value;
        const char* text;
    } rows[] = {
        {0.7f, "0.7"},           // not 0.699999988079071
        {1.0f, "1.0"},
        {240.0f, "240.0"},
        {-45.0f, "-45.0"},
        {0.5f, "0.5"},
        {-0.0f, "-0.0"},
        {1e20f, "1e+20"},
        {3.4028235e38f, "3.4028235e+38"},
        {1e-7f, "1e-7"},
        {16777216.0f, "16777216.0"},
        {std::numeric_limits<float>::infinity(), "null"},
        {-std::numeric_limits<float>::infinity(), "null"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    for (const auto& row : rows) EXPECT_EQ(f32_text(row.value), row.text) << row.text;
}

// Every finite double written and read back is the same double, bit for bit; every f32 written
// with f32 digits and read back at f64 precision, then narrowed, is the same f32.
TEST(JsonWriter, FloatsRoundTripBitForBit) {
    // The standard fixes this generator's output for a given seed, so the same bit patterns are
    // tested on all platforms.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = random();
        // Reinterpreting random bits spreads the values over the whole exponent range, subnormals
        // included. Infinities and NaNs are skipped because they are written as null, which has no
        // number to read back.
        const double d = std::bit_cast<double>(bits);
        if (!std::isfinite(d)) continue;
        const auto back = parse(f64_text(d));
        ASSERT_TRUE(back) << f64_text(d);
        // Comparing bits and not values makes a lost sign of zero fail, since -0.0 == 0.0 holds
        // for doubles.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back->if_number()->to_f64()), bits) << f64_text(d);

        // The second finiteness test is needed: the f32 exponent is just the top eight of the
        // double's eleven exponent bits, so the high half of a finite double can still be an
        // infinite or NaN f32.
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits >> 32));
        if (!std::isfinite(f)) continue;
        const auto back32 = parse(f32_text(f));
        ASSERT_TRUE(back32) << f32_text(f);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back32->if_number()->to_f32()), std::bit_cast<std::uint32_t>(f))
            << f32_text(f);
    }
}

// Numbers with few decimals take a short path; it must give exactly the shortest digits. Oracle:
// the shortest round-trip digits in fixed notation, plus ".0" for whole numbers (valid below
// 2^53, 2^24 for f32: above, fixed notation writes a whole number's exact digits).
TEST(JsonWriter, FewDecimalsMatchTheShortestDigits) {
    std::mt19937_64 random(7);
    const double scales[] = {1, 10, 100, 1000, 10000, 100000, 1e6};
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = random();
        // Mantissas of every size up to 2^56, so the short path's limit is crossed both ways.
        const std::uint64_t m = bits >> (8 + bits % 56);
        // Dividing by a power of ten up to 1e6 gives values with few decimals: m = 12345 with
        // scale 100 gives 123.45.
        double d = static_cast<double>(m) / scales[bits % 7];
        if (bits & (1u << 20)) d = -d;
        // Below 1e-5 the writer switches to an exponent, which the fixed-notation oracle would not
        // match.
        if (d == 0 || std::fabs(d) < 1e-5 || std::fabs(d) >= 0x1p53) continue;
        // The longest text here is a sign, "0.0000" and 17 digits, 24 characters in all, so
        // to_chars has room and its error code needs no check.
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
        std::string expected(buf, r.ptr);
        if (expected.find('.') == std::string::npos) expected += ".0";
        ASSERT_EQ(f64_text(d), expected);

        const float f = static_cast<float>(d);
        // The limits are tested again on f itself because narrowing rounds: a d just below 2^24
        // can become exactly 2^24, where the oracle no longer holds.
        if (std::fabs(f) < 1e-5f || std::fabs(f) >= 0x1p24f) continue;
        const auto r32 = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
        std::string expected32(buf, r32.ptr);
        if (expected32.find('.') == std::string::npos) expected32 += ".0";
        ASSERT_EQ(f32_text(f), expected32);
    }
}

// An f32 is read through f64. For ±7.038531e-26 the shortest f32 digits do not survive that
// double rounding (found by checking every f32); they are written with more digits instead.
TEST(JsonWriter, F32TextSurvivesReadingThroughF64) {
    // The two patterns differ only in the top bit, so they are the same magnitude with either
    // sign.
    for (const std::uint32_t bits : {0x15ae43fdu, 0x95ae43fdu}) {
        const float f = std::bit_cast<float>(bits);
        const auto back = parse(f32_text(f));
        ASSERT_TRUE(back);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back->if_number()->to_f32()), bits) << f32_text(f);
    }
}

TEST(JsonWriter, StringEscapes) {
    // The input is a std::string so that a row can hold a NUL byte, which needs an explicit
    // length. Some literals are split, as in "\xff" "b", because a hex escape would otherwise
    // swallow a following b or A as another digit. The three bytes ED A0 80 give three
    // replacements since ED cannot be followed by A0, while F0 9F 98 is a valid start of one
    // character and gives a single one.
    const struct {
        std::string text;
        std::string json;
    } rows[] = {
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\0\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
        {"\x7f/", "\"\x7f/\""},
        {"Mẫu Vịt ☃ 😀", "\"Mẫu Vịt ☃ 😀\""},
        {"Ctrl+\"\t\\", R"("Ctrl+\"\t\\")"},
        // A long run: the word-at-a-time scan must stop at each byte that needs escaping.
        {"xxxxxxxxxxxxxxxxxxxx\"yyyyyyyyy\n", "\"xxxxxxxxxxxxxxxxxxxx\\\"yyyyyyyyy\\n\""},
        // Not UTF-8: each maximal ill-formed subpart becomes one U+FFFD.
        {"a\xff" "b", "\"a\xEF\xBF\xBD" "b\""},
        {"\xE2\x82", "\"\xEF\xBF\xBD\""},
        {"\xE2\x82" "A", "\"\xEF\xBF\xBD" "A\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xF0\x9F\x98", "\"\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& row : rows) {
        std::string out;
        append_string(out, row.text);
        EXPECT_EQ(out, row.json);
        // Whatever the input bytes were, the result must be JSON that the parser accepts.
        EXPECT_TRUE(parse(out)) << out;
    }
}

// A document with nesting, empty containers and every scalar kind, in both layouts.
Value sample() {
    Object inner;
    // An integer and a double are told apart in the output: -3 stays bare, while 1.0 keeps its
    // fraction.
    inner.push_back("x", Value(-3));
    inner.push_back("y", Value(1.0));
    Object root;
    root.push_back("rev", Value(1u));
    root.push_back("name", Value("a\tb"));
    root.push_back("inner", Value(std::move(inner)));
    root.push_back("empty", Value(Object{}));
    root.push_back("list", Value(Array{Value(true), Value(nullptr), Value(Array{})}));
    root.push_back("none", Value(Array{}));
    return Value(std::move(root));
}

TEST(JsonWriter, CompactHasNoWhiteSpace) {
    EXPECT_EQ(to_text(sample()),
              R"({"rev":1,"name":"a\tb","inner":{"x":-3,"y":1.0},"empty":{},"list":[true,null,[]],"none":[]})");
}

TEST(JsonWriter, PrettyUsesTwoSpacesAndNoFinalLineFeed) {
    // Empty containers stay closed on one line at any depth, and a filled one puts its closing
    // bracket at the indent of the line that opened it.
    EXPECT_EQ(to_text(sample(), Layout::pretty),
              "{\n"
              "  \"rev\": 1,\n"
              "  \"name\": \"a\\tb\",\n"
              "  \"inner\": {\n"
              "    \"x\": -3,\n"
              "    \"y\": 1.0\n"
              "  },\n"
              "  \"empty\": {},\n"
              "  \"list\": [\n"
              "    true,\n"
              "    null,\n"
              "    []\n"
              "  ],\n"
              "  \"none\": []\n"
              "}");
    EXPECT_EQ(to_text(Value(Object{}), Layout::pretty), "{}");
    EXPECT_EQ(to_text(Value(7), Layout::pretty), "7");
}

TEST(JsonWriter, SortedKeyOrderWritesTheLastOfRepeatedKeys) {
    // Sorting reaches into nested objects too: "o" holds b twice, and the later value 3 is the one
    // written. "map" sorts before "maxPlayers" because p comes before x. The number 2.50 is read
    // as a value, so its trailing zero is gone on writing.
    const auto value = parse(R"({"t":1,"type":"server","maxPlayers":2,"map":"m","o":{"b":1,"a":2.50,"b":3}})");
    ASSERT_TRUE(value);
    EXPECT_EQ(to_text(*value, Layout::compact, KeyOrder::sorted),
              R"({"map":"m","maxPlayers":2,"o":{"a":2.5,"b":3},"t":1,"type":"server"})");
    // The default order is that of the input, and here both entries for b are written.
    EXPECT_EQ(to_text(*value), R"({"t":1,"type":"server","maxPlayers":2,"map":"m","o":{"b":1,"a":2.5,"b":3}})");
}

TEST(JsonWriter, IntegersAndStreamingCalls) {
    std::string out;
    // The writer appends to out and puts in the commas and colons itself; the caller's part is to
    // follow a key with one value and to close what it opened.
    Writer w(out);
    w.begin_object();
    w.key("type");
    w.string("ping");
    w.key("c");
    // The largest unsigned and the smallest signed 64-bit integers must keep all their digits.
    // Passing through a double would turn this one into 18446744073709551616.
    w.integer(std::uint64_t{18446744073709551615u});
    w.key("n");
    w.integer(std::int64_t{INT64_MIN});
    w.key("i");
    w.integer(-7);
    w.key("f");
    w.f32(0.7f);
    w.end_object();
    EXPECT_EQ(out, R"({"type":"ping","c":18446744073709551615,"n":-9223372036854775808,"i":-7,"f":0.7})");
}

TEST(JsonWriter, ReadWriteRoundTripKeepsTheText) {
    // These texts are already in the writer's own form, for example 1e+16 and not 1e16, so compact
    // output must reproduce them exactly.
    const std::string texts[] = {
        R"({"b":[1,-2,3.5,-0.0,1e+16,1e-6],"a":{"x":"é\n","y":null,"z":[true,false]},"c":{}})",
        R"([[[[]]],{},"",0])",
    };
    for (const std::string& text : texts) {
        const auto value = parse(text);
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(to_text(*value), text);
        // White space added by the pretty layout must not change the value, so parsing it again
        // has to give an equal one.
        const auto again = parse(to_text(*value, Layout::pretty));
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *value);
    }
}

}  // namespace
}  // namespace orvane::json
