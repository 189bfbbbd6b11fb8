#include "core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace orvane {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

std::string r(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kFffd;
    return s;
}

TEST(Utf8, LossyDecodingReplacesEachMaximalSubpart) {
    const struct {
        std::string_view in;
        std::string out;
    } cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\x80" "b", "a" + r(1) + "b"},                 // lone continuation byte
        {"\x80\x80\x80", r(3)},                          // each stray continuation byte
        {"\xC0\xAF", r(2)},                              // C0 never starts a sequence
        {"\xE0\x80\xAF", r(3)},                          // overlong: E0 needs A0..BF next
        {"\xED\xA0\x80", r(3)},                          // surrogate: ED needs 80..9F next
        {"\xF4\x90\x80\x80", r(4)},                      // above U+10FFFF
        {"\xF5\x80", r(2)},                              // F5..FF never start a sequence
        {"\xE2\x82", r(1)},                              // truncated 3-byte: one subpart
        {"\xE2\x82" "A", r(1) + "A"},
        {"\xF0\x9F\x98", r(1)},                          // truncated 4-byte: one subpart
        {"\xF0\x9F\x98\xF0\x9F\x98\x80", r(1) + "\xF0\x9F\x98\x80"},
        {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", r(4) + "A"},
        {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", "a" + r(3) + "b" + r(1) + "c" + r(2) + "d"},
        {"\xC2", r(1)},
        {std::string_view("\x00", 1), std::string("\x00", 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << testing::PrintToString(std::string(c.in));
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << testing::PrintToString(std::string(c.in));
    }
}

TEST(Utf8, WhiteSpaceIsExactlyTheUnicodeSet) {
    const char32_t white[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
                              0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F,
                              0x3000};
    int count = 0;
    for (char32_t c = 0; c < 0x110000; ++c) count += is_white_space(c);
    EXPECT_EQ(count, 25);
    for (char32_t c : white) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
    // Look-alikes that are not White_Space.
    for (char32_t c : {0x08u, 0x1Cu, 0x180Eu, 0x200Bu, 0x2060u, 0xFEFFu}) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Utf8, TrimsWhiteSpaceAtBothEnds) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  a b  ", "a b"},
        {"\t\n\v\f\r x \r\n", "x"},
        {"\xE3\x80\x80\xC2\xA0x\xE2\x80\xAF\xC2\x85", "x"},   // U+3000 U+00A0 .. U+202F U+0085
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B stays
        {" \xC3\xA9 ", "\xC3\xA9"},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(trim_white_space(in), out) << in;
}

TEST(Utf8, CountsAndTakesScalarValues) {
    const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    EXPECT_EQ(count_chars(text), 5u);
    EXPECT_EQ(count_chars(""), 0u);
    const std::pair<std::size_t, std::string_view> cases[] = {
        {0, ""},
        {1, "a"},
        {2, "a\xC3\xA9"},
        {4, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {5, text},
        {500, text},
    };
    for (const auto& [n, out] : cases) EXPECT_EQ(take_chars(text, n), out) << n;
}

TEST(Utf8, CutsBytesOnCharacterBoundaries) {
    const std::string_view text = "a\xE2\x82\xAC" "b";  // a € b: 5 bytes
    const struct {
        std::size_t max;
        std::string_view head, tail;
    } cases[] = {
        {5, text, text},
        {9, text, text},
        {4, "a\xE2\x82\xAC", "\xE2\x82\xAC" "b"},
        {3, "a", "b"},  // the euro sign would be split at either end
        {2, "a", "b"},
        {1, "a", "b"},
        {0, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keep_head_bytes(text, c.max), c.head) << c.max;
        EXPECT_EQ(keep_tail_bytes(text, c.max), c.tail) << c.max;
    }
    // Only continuation bytes: both cuts reach the end.
    EXPECT_EQ(keep_head_bytes("\x80\x80\x80", 2), "");
    EXPECT_EQ(keep_tail_bytes("\x80\x80\x80", 2), "");
}

}  // namespace
}  // namespace orvane
