/*
 * Exercises strict JSON reading and the values that come out of it. Three parameterised suites do
 * the table work: a text with its compact form, a text with part of its error message, and a
 * lexeme with its number. Their test bodies run once for each row, so a new case is usually just a
 * new row. The plain tests cover what a row cannot hold: limits set through ReadOptions, error
 * positions, stepping through an array with Reader, and changes to a parsed Value. Stepping has a
 * fixed order: begin_array, then next_element before each read.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "core/json.hpp"
#include "support/json_nlohmann.hpp"

namespace orvane::json {
namespace {

// Documents that strict reading must accept, with the compact text they read as.
struct Accepted {
    std::string text;
    // More than the input without its blanks: numbers are spelt anew (1E2 becomes 100.0 and 2.50
    // becomes 2.5), and an escaped slash loses its backslash.
    std::string compact;
};

class ReaderAccepts : public ::testing::TestWithParam<Accepted> {};

// The comparison is made on text because that also shows member order and repeated keys, which a
// lookup by key would hide.
TEST_P(ReaderAccepts, ReadsAndKeepsOrder) {
    const auto value = parse(GetParam().text);
    ASSERT_TRUE(value) << value.error().describe();
    EXPECT_EQ(to_text(*value), GetParam().compact);
}

// The surrogate pair D83D DE00 joins as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which is the
// four bytes F0 9F 98 80. Control characters below 0x20 come out escaped again, while DEL passes
// through raw.
INSTANTIATE_TEST_SUITE_P(
    Documents, ReaderAccepts,
    ::testing::Values(
        Accepted{" \t\r\n{\"b\":1,\"a\":2} \t\r\n", R"({"b":1,"a":2})"},
        Accepted{"[]", "[]"}, Accepted{"{}", "{}"}, Accepted{"null", "null"},
        Accepted{"true", "true"}, Accepted{"\"\"", R"("")"},
        // Repeated keys are kept in place for the caller to judge.
        Accepted{R"({"a":1,"a":2})", R"({"a":1,"a":2})"},
        Accepted{R"(["\"\\\/\b\f\n\r\t"])", R"(["\"\\/\b\f\n\r\t"])"},
        Accepted{R"(["\u0041\u00e9\u20ac\ud83d\ude00"])", "[\"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]"},
        Accepted{"[\"\\u0000\\u001F\"]", R"(["\u0000\u001f"])"},
        // Raw UTF-8 of every length, the edges of the valid ranges, and DEL.
        Accepted{"[\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\x7F\"]",
                 "[\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\x7F\"]"},
        Accepted{"[0,-1,1.5,-0.0,1E2,1e-2,2.50]", "[0,-1,1.5,-0.0,100.0,0.01,2.5]"},
        Accepted{"[-0]", "[-0.0]"},
        Accepted{"{\"a\":[{\"b\":[]},{}]}", R"({"a":[{"b":[]},{}]})"}));

// Documents that strict reading must refuse, with a part of the error message.
struct Refused {
    std::string text;
    // Matched as a substring, so the wording around it may change. An empty one would match any
    // message, so a row has to name its fault.
    std::string message;
};

// Three instantiations feed this one fixture. Their prefixes must differ, since they become part
// of the test names.
class ReaderRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(ReaderRefuses, WithAMessage) {
    const auto value = parse(GetParam().text);
    // The streamed text is built only when the assertion fails, which is when value does hold
    // something, so the dereference is valid there.
    ASSERT_FALSE(value) << "read as " << to_text(*value);
    EXPECT_NE(value.error().message.find(GetParam().message), std::string::npos)
        << value.error().describe();
}

// Only space, tab, CR and LF count as blanks, so a form feed and a no-break space (C2 A0) are
// refused as unexpected bytes. A wrong word is judged by its first letter: "tru" begins like true
// and is an invalid literal, while "True" already fails at the T.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ReaderRefuses,
    ::testing::Values(
        Refused{"", "end of text"}, Refused{"   ", "end of text"},
        Refused{"\xEF\xBB\xBF{}", "byte-order mark"},
        Refused{"{} {}", "after the value"}, Refused{"1 2", "after the value"},
        Refused{"{}x", "after the value"}, Refused{"\f{}", "unexpected byte 0x0c"},
        Refused{"\xC2\xA0{}", "unexpected byte 0xc2"},
        Refused{R"({"a":1,})", "expected a key"}, Refused{"[1,]", "unexpected character ']'"},
        Refused{"[,1]", "unexpected character ','"}, Refused{R"({,"a":1})", "expected a key"},
        Refused{R"({"a" 1})", "expected ':'"}, Refused{R"({"a":1 "b":2})", "expected ',' or '}'"},
        Refused{"[1 2]", "expected ',' or ']'"}, Refused{"{'a':1}", "expected a key"},
        Refused{"{a:1}", "expected a key"}, Refused{"[1", "end of text"},
        Refused{R"({"a":1)", "end of text"}, Refused{"// c\n{}", "unexpected character '/'"},
        Refused{"[NaN]", "unexpected character 'N'"}, Refused{"[Infinity]", "unexpected character 'I'"},
        Refused{"[tru]", "invalid literal"}, Refused{"[nul]", "invalid literal"},
        Refused{"[True]", "unexpected character 'T'"}));

// "0x10" reads 0 as a complete number and then misses the comma at x, hence the different message.
// A magnitude beyond the largest double, about 1.8e308, is an error even when written as plain
// digits, as the 310 nines show. The opposite case, a number too small for a double, is accepted
// as zero in the Lexemes table.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ReaderRefuses,
    ::testing::Values(Refused{"[01]", "leading zero"}, Refused{"[-01]", "leading zero"},
                      Refused{"[+1]", "unexpected character '+'"}, Refused{"[.5]", "unexpected character '.'"},
                      Refused{"[1.]", "after the decimal point"}, Refused{"[1.e2]", "after the decimal point"},
                      Refused{"[1e]", "exponent"}, Refused{"[1e+]", "exponent"}, Refused{"[-]", "invalid number"},
                      Refused{"[-a]", "invalid number"}, Refused{"[0x10]", "expected ',' or ']'"},
                      Refused{"[1e400]", "out of range"}, Refused{"[-1e309]", "out of range"},
                      Refused{"[" + std::string(310, '9') + "]", "out of range"}));

// The byte sequences sit just outside the valid ranges whose edges the accepted documents use. E0
// 9F BF would be 0x7FF spelt in three bytes instead of two, ED A0 80 is the surrogate D800, and F4
// 90 80 80 is 0x110000, one past the last code point. Their accepted neighbours are E0 A0 80, ED
// 9F BF and F4 8F BF BF.
INSTANTIATE_TEST_SUITE_P(
    Strings, ReaderRefuses,
    ::testing::Values(Refused{"[\"abc]", "unterminated string"}, Refused{"\"a\tb\"", "control character"},
                      Refused{"\"a\nb\"", "control character"}, Refused{"\"\x1f\"", "control character"},
                      Refused{R"("\x41")", "invalid escape"}, Refused{R"("\')", "invalid escape"},
                      Refused{R"("\u12")", "invalid \\u escape"}, Refused{R"("\u12G4")", "invalid \\u escape"},
                      Refused{R"("\ud800")", "unpaired surrogate"}, Refused{R"("\udc00")", "unpaired surrogate"},
                      Refused{R"("\ud800\u0041")", "unpaired surrogate"},
                      Refused{R"("\ud800\ud800")", "unpaired surrogate"},
                      Refused{R"("\ude00\ud83d")", "unpaired surrogate"},
                      Refused{"\"\x80\"", "invalid UTF-8"}, Refused{"\"\xC0\xAF\"", "invalid UTF-8"},
                      Refused{"\"\xC1\xBF\"", "invalid UTF-8"}, Refused{"\"\xE0\x9F\xBF\"", "invalid UTF-8"},
                      Refused{"\"\xED\xA0\x80\"", "invalid UTF-8"}, Refused{"\"\xED\xBF\xBF\"", "invalid UTF-8"},
                      Refused{"\"\xF0\x8F\xBF\xBF\"", "invalid UTF-8"}, Refused{"\"\xF4\x90\x80\x80\"", "invalid UTF-8"},
                      Refused{"\"\xF5\x80\x80\x80\"", "invalid UTF-8"}, Refused{"\"\xFF\"", "invalid UTF-8"},
                      Refused{"\"\xE2\x82\"", "invalid UTF-8"}, Refused{"\"abc\xE2\x82", "invalid UTF-8"},
                      Refused{"{\"\xC3\":1}", "invalid UTF-8"},
                      // A long plain run before the fault, so the word-at-a-time scan meets it.
                      Refused{"\"" + std::string(37, 'a') + "\x01\"", "control character"},
                      Refused{"\"" + std::string(37, 'a') + "\xF8\"", "invalid UTF-8"}));

TEST(JsonReader, DepthLimitCountsTheOutermostLevel) {
    const auto nested = [](std::size_t levels) {
        return std::string(levels, '[') + std::string(levels, ']');
    };
    EXPECT_TRUE(parse(nested(127)));
    const auto too_deep = parse(nested(128));
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error().message, "nesting deeper than 127 levels");
    // Offsets count from zero, so the 128th bracket stands at 127: the error points at the bracket
    // that crossed the limit.
    EXPECT_EQ(too_deep.error().offset, 127u);

    // The limit is inclusive: exactly max_depth levels pass and one more fails.
    EXPECT_TRUE(parse(nested(128), ReadOptions{.max_depth = 128}));
    EXPECT_FALSE(parse(nested(129), ReadOptions{.max_depth = 128}));
    // Objects count like arrays, and so do levels inside a value that is only skipped.
    std::string objects;
    for (int i = 0; i < 128; ++i) objects += "{\"k\":";
    // The braces balance around a plain 1, so the text is well formed and depth is the one reason
    // left to refuse it.
    objects += "1" + std::string(128, '}');
    EXPECT_FALSE(parse(objects));
    Reader skipper(objects);
    EXPECT_FALSE(skipper.skip_value());
    EXPECT_EQ(skipper.error().message, "nesting deeper than 127 levels");
}

TEST(JsonReader, RejectsRepeatedKeysOnlyWhenAsked) {
    const std::string text = R"({"x":{"a":1,"b":2,"a":3},"y":[{"k":1,"k":1}]})";
    EXPECT_TRUE(parse(text));
    const auto refused = parse(text, ReadOptions{.reject_duplicate_keys = true});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, R"(duplicate key "a")");
    // The offset is that of the second "a", at its opening quote, not of the first "a" or of the
    // object. The repeated "k" further on is not the one reported, because it comes later in the
    // text.
    EXPECT_EQ(refused.error().offset, text.find(R"("a":3)"));
    // Keys are compared after unescaping.
    EXPECT_FALSE(parse(R"({"ab":1,"a\u0062":2})", ReadOptions{.reject_duplicate_keys = true}));
    // Equal keys in different objects are no repetition.
    EXPECT_TRUE(parse(R"({"a":{"a":{"a":1}},"b":{"a":2}})", ReadOptions{.reject_duplicate_keys = true}));
    // Also in values that are only skipped.
    Reader skipper(R"([{"q":[{"z":1,"z":2}]}])", ReadOptions{.reject_duplicate_keys = true});
    EXPECT_FALSE(skipper.skip_value());

    // A large object is checked when it closes: the repetition found is still the first one.
    std::string large = "{";
    // Every round leaves a trailing comma, so the repeated members can be appended directly. They
    // are k3 and then k39, both already present: a check that runs at the closing brace must still
    // report k3, whose repetition comes first in the text.
    for (int i = 0; i < 40; ++i) large += "\"k" + std::to_string(i) + "\":0,";
    // The escaped spelling occurs once in the text, so the find below cannot land on the original
    // "k3". The message shows the key unescaped.
    const std::string repeated_key = R"("k\u0033":1)";  // "k3", escaped
    large += repeated_key + R"(,"k39":2})";
    EXPECT_TRUE(parse(large));
    const auto refused_large = parse(large, ReadOptions{.reject_duplicate_keys = true});
    ASSERT_FALSE(refused_large);
    EXPECT_EQ(refused_large.error().message, R"(duplicate key "k3")");
    EXPECT_EQ(refused_large.error().offset, large.find(repeated_key));
}

TEST(JsonReader, ErrorsCarryLineAndColumn) {
    const auto value = parse("{\n  \"a\": 1,\n  \"b\": tru\n}");
    ASSERT_FALSE(value);
    // Lines and columns count from one, and the position is where the literal starts: two spaces,
    // "b" in columns 3 to 5, the colon in 6, a space in 7 and the t in 8.
    EXPECT_EQ(value.error().line, 3u);
    EXPECT_EQ(value.error().column, 8u);
    EXPECT_EQ(value.error().describe(), "invalid literal at line 3, column 8");
}

// Number lexemes and what they read as.
struct NumberCase {
    std::string lexeme;
    Number expected;
};

class ReaderNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReaderNumbers, KeepTheLexemeKind) {
    const auto value = parse(GetParam().lexeme);
    ASSERT_TRUE(value) << value.error().describe();
    ASSERT_NE(value->if_number(), nullptr);
    const Number& n = *value->if_number();
    EXPECT_EQ(n, GetParam().expected) << GetParam().lexeme;
    // A float's sign survives, also for zero.
    EXPECT_EQ(std::signbit(n.to_f64()), std::signbit(GetParam().expected.to_f64()));
}

// 18446744073709551615 is 2^64 - 1, the last integer kept exact; one more becomes a double.
// Precision is lost there: the double nearest to -9223372036854775809 is -2^63. Numbers too small
// for a double become zero and keep their sign.
INSTANTIATE_TEST_SUITE_P(
    Lexemes, ReaderNumbers,
    ::testing::Values(
        NumberCase{"0", Number::from_unsigned(0)}, NumberCase{"42", Number::from_unsigned(42)},
        NumberCase{"-7", Number::from_signed(-7)},
        NumberCase{"18446744073709551615", Number::from_unsigned(UINT64_MAX)},
        NumberCase{"-9223372036854775808", Number::from_signed(INT64_MIN)},
        // Integers beyond the 64-bit ranges, and -0, have no integer value: they are floats.
        NumberCase{"18446744073709551616", Number::from_double(18446744073709551616.0)},
        NumberCase{"-9223372036854775809", Number::from_double(-9223372036854775809.0)},
        NumberCase{"100000000000000000000000000000", Number::from_double(1e29)},
        NumberCase{"-0", Number::from_double(-0.0)},
        NumberCase{"1.0", Number::from_double(1.0)}, NumberCase{"1e2", Number::from_double(100.0)},
        NumberCase{"-0.0", Number::from_double(-0.0)}, NumberCase{"1E+2", Number::from_double(100.0)},
        NumberCase{"1e-400", Number::from_double(0.0)}, NumberCase{"-1e-400", Number::from_double(-0.0)},
        NumberCase{"0." + std::string(400, '0') + "1", Number::from_double(0.0)},
        NumberCase{"1.7976931348623157e308", Number::from_double(DBL_MAX)},
        NumberCase{"4.9e-324", Number::from_double(4.9e-324)}));

// Short decimals are converted without the general routine; both must agree to the bit.
TEST(JsonNumber, ShortDecimalsConvertExactly) {
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937_64 random(11);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = random();
        // Shifting by 0 to 63 bits varies the size, giving integers of one to twenty digits
        // instead of nearly always long ones.
        std::string text = std::to_string(bits >> (bits % 64));
        const std::size_t point = bits % (text.size() + 1);
        // Leaves point digits after the dot: "12345" with point 2 becomes "123.45". With 0 or the
        // full length the number stays an integer.
        if (point > 0 && point < text.size()) text.insert(text.size() - point, ".");
        if (text.front() == '.') text.insert(0, "0");
        // About one text in three gets an exponent, from -30 to 29, which keeps the value well
        // inside the range of a double.
        if ((bits >> 8) % 3 == 0) text += "e" + std::to_string(static_cast<int>((bits >> 16) % 60) - 30);
        if (text.size() > 1 && text[0] == '0' && text[1] != '.') continue;  // not JSON
        double expected = 0;
        // The library's conversion of the same characters is the reference for the exact
        // comparison below.
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const auto value = parse(text);
        ASSERT_TRUE(value) << text;
        // An ASSERT, so the first mismatch ends the loop rather than reporting up to 200000 of
        // them.
        ASSERT_EQ(value->if_number()->to_f64(), expected) << text;
    }
}

TEST(JsonNumber, IntegerRangesRefuseFloatsAndNegativeZero) {
    struct Row {
        std::string lexeme;
        // In all four columns nullopt means that the conversion must refuse the number. Parsing
        // itself succeeds for every row.
        std::optional<std::uint32_t> u32;
        std::optional<std::int32_t> i32;
        std::optional<std::uint64_t> u64;
        std::optional<std::int64_t> i64;
    };
    // The rows pair a limit with its neighbour: 4294967295 still fits u32 and 4294967296 does not.
    // "1.0" and "5e0" are whole numbers in value, yet they are refused at each width because they
    // are written as floats.
    const Row rows[] = {
        {"0", 0u, 0, 0u, 0},
        {"4294967295", 4294967295u, std::nullopt, 4294967295u, 4294967295},
        {"4294967296", std::nullopt, std::nullopt, 4294967296u, 4294967296},
        {"2147483647", 2147483647u, 2147483647, 2147483647u, 2147483647},
        {"2147483648", 2147483648u, std::nullopt, 2147483648u, 2147483648},
        {"-2147483648", std::nullopt, INT32_MIN, std::nullopt, INT32_MIN},
        {"-2147483649", std::nullopt, std::nullopt, std::nullopt, -2147483649LL},
        {"9223372036854775808", std::nullopt, std::nullopt, 9223372036854775808u, std::nullopt},
        {"-1", std::nullopt, -1, std::nullopt, -1},
        {"-0", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"5e0", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        const auto value = parse(row.lexeme);
        ASSERT_TRUE(value) << row.lexeme;
        const Number& n = *value->if_number();
        EXPECT_EQ(n.as_u32(), row.u32) << row.lexeme;
        EXPECT_EQ(n.as_i32(), row.i32) << row.lexeme;
        EXPECT_EQ(n.as_u64(), row.u64) << row.lexeme;
        EXPECT_EQ(n.as_i64(), row.i64) << row.lexeme;
    }
}

TEST(JsonNumber, ConvertsToF32ByNearestRounding) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        std::string lexeme;
        float expected;
    };
    // Too large for f32 gives an infinity, not an error. Above 2^24 = 16777216 floats are 2 apart,
    // so 16777217 lies midway between 16777216 and 16777218, and 16777219 midway between 16777218
    // and 16777220; the even mantissa wins both times.
    const Row rows[] = {
        {"1e39", inf},
        {"-1e39", -inf},
        {"1e308", inf},
        // Above FLT_MAX but below the half-way point to 2^128: rounds down to FLT_MAX.
        {"3.4028235e38", FLT_MAX},
        {"3.4028235677973366e38", inf},  // the half-way point: ties to even, up
        {"3.4028235677973362e38", FLT_MAX},  // the double just below it
        {"-3.4028235e38", -FLT_MAX},
        {"0.7", 0.7f},
        {"-60", -60.0f},
        // An integer is rounded once, straight to f32 (16777217 is a tie: to even).
        {"16777217", 16777216.0f},
        {"16777219", 16777220.0f},
        {"-9223372036854775807", -9223372036854775808.0f},
        {"1e-50", 0.0f},
        {"1e-45", 1e-45f},  // the smallest subnormal
    };
    for (const Row& row : rows) {
        const auto value = parse(row.lexeme);
        ASSERT_TRUE(value) << row.lexeme;
        const float got = value->if_number()->to_f32();
        EXPECT_EQ(got, row.expected) << row.lexeme;
        EXPECT_EQ(std::signbit(got), std::signbit(row.expected)) << row.lexeme;
    }
    // JSON text has no way to write NaN, so the narrowing function is called directly.
    EXPECT_TRUE(std::isnan(narrow_to_f32(std::numeric_limits<double>::quiet_NaN())));
}

TEST(JsonReader, StringViewsPointIntoTheTextOrTheScratchBuffer) {
    Reader reader(R"(["plain","esc\naped","after"])");
    ASSERT_TRUE(reader.begin_array());
    std::string_view s;
    ASSERT_EQ(reader.next_element(), Next::item);
    ASSERT_TRUE(reader.read_string(s));
    EXPECT_EQ(s, "plain");
    // A string without escapes is not copied: its view lies inside the reader's text and is valid
    // only as long as that text is.
    EXPECT_GE(s.data(), reader.text().data());
    EXPECT_LT(s.data(), reader.text().data() + reader.text().size());
    ASSERT_EQ(reader.next_element(), Next::item);
    ASSERT_TRUE(reader.read_string(s));
    // These bytes cannot be a view of the text, where the line break is spelt as a backslash and
    // an n, so they have to be decoded elsewhere. The test looks at s before it reads the next
    // string.
    EXPECT_EQ(s, "esc\naped");
    ASSERT_EQ(reader.next_element(), Next::item);
    ASSERT_TRUE(reader.read_string(s));
    // A plain string after an escaped one must show nothing left over from the decoding.
    EXPECT_EQ(s, "after");
    EXPECT_EQ(reader.next_element(), Next::end);
    EXPECT_TRUE(reader.finish());
}

TEST(JsonReader, KindMismatchNamesBothKinds) {
    Reader reader("[\"5\"]");
    ASSERT_TRUE(reader.begin_array());
    ASSERT_EQ(reader.next_element(), Next::item);
    Number n;
    // The digit inside the quotes is not converted: a string stays a string, and the error offset
    // 1 is its opening quote, just after the bracket.
    EXPECT_FALSE(reader.read_number(n));
    EXPECT_EQ(reader.error().message, "expected a number, found a string");
    EXPECT_EQ(reader.error().offset, 1u);
}

TEST(JsonValue, SortObjectKeysKeepsTheLastOfRepeatedKeys) {
    auto value = parse(R"({"b":1,"a":{"z":1,"y":2},"b":3,"B":4,"é":5,"a ":6})");
    ASSERT_TRUE(value);
    // Parsing kept both "b" members; sorting drops the 1 and keeps the 3. It also reaches nested
    // objects, where "z","y" becomes "y","z".
    sort_object_keys(*value);
    // Byte order: "B" < "a" < "a " < "b" < "\xC3\xA9".
    EXPECT_EQ(to_text(*value), "{\"B\":4,\"a\":{\"y\":2,\"z\":1},\"a \":6,\"b\":3,\"\xC3\xA9\":5}");
}

TEST(JsonValue, ObjectLookupTakesTheLastRepeatedKey) {
    auto value = parse(R"({"k":1,"k":2})");
    ASSERT_TRUE(value);
    ASSERT_NE(value->find("k"), nullptr);
    EXPECT_EQ(*value->find("k"), Value(2));
    EXPECT_EQ(value->find("missing"), nullptr);
    // The assignment changes the member that find returned, the last "k". The earlier one keeps
    // its 1, so the object still has two.
    value->if_object()->insert_or_assign("k", Value("x"));
    EXPECT_EQ(to_text(*value), R"({"k":1,"k":"x"})");
}

TEST(JsonValue, ConvertsToAndFromNlohmann) {
    const std::string text =
        R"({"z":[1,-2,18446744073709551615,-9223372036854775808,2.5,-0.0],"a":{"s":"é\n","t":true,"n":null},"e":{}})";
    const auto value = parse(text);
    ASSERT_TRUE(value);
    const nlohmann::ordered_json converted = to_nlohmann(*value);
    // Element 2 is 2^64 - 1, which only an unsigned type can hold, and element 3 is -2^63, which
    // needs a signed one. Passing either through a double would lose the integer kind.
    EXPECT_TRUE(converted["z"][2].is_number_unsigned());
    EXPECT_TRUE(converted["z"][3].is_number_integer());
    EXPECT_TRUE(converted["z"][4].is_number_float());
    EXPECT_EQ(converted.begin().key(), "z");  // member order kept
    const Value back = from_nlohmann(converted);
    EXPECT_EQ(back, *value);
    // The text comparison also pins the member order and the sign of -0.0 after the trip there and
    // back.
    EXPECT_EQ(to_text(back), text);
    // Values nlohmann may hold that JSON text cannot: non-finite floats become null.
    EXPECT_TRUE(to_nlohmann(Value(std::numeric_limits<double>::infinity())).is_null());
    EXPECT_TRUE(from_nlohmann(nlohmann::ordered_json(std::nan(""))).is_null());
}

}  // namespace
}  // namespace orvane::json
