#pragma once
// UTF-8 text helpers: lossy decoding, Unicode white space, counting and cutting on character
// boundaries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// Length of the well-formed UTF-8 sequence at p[0] (a byte >= 0x80), or 0 when it is ill-formed:
// overlong forms, encoded surrogates (U+D800..U+DFFF), code points above U+10FFFF, stray
// continuation bytes and cut sequences. Then `*bad` (if given) is the length of the maximal
// subpart, the bytes that one U+FFFD replaces.
inline std::size_t utf8_sequence(const unsigned char* p, std::size_t avail, std::size_t* bad = nullptr) {
    const unsigned char c = p[0];
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0xC2 || c > 0xF4) {
        if (bad) *bad = 1;
        return 0;
    }
    if (c < 0xE0) {
        need = 1;
    } else if (c < 0xF0) {
        need = 2;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else {
        need = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    }
    std::size_t k = 1;
    if (avail > 1 && p[1] >= lo && p[1] <= hi) {
        k = 2;
        while (k <= need && k < avail && (p[k] & 0xC0) == 0x80) ++k;
    }
    if (k == need + 1) return k;
    if (bad) *bad = k;
    return 0;
}

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlongs, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` as UTF-8, replacing each maximal subpart of an ill-formed sequence with one
// U+FFFD (the Unicode "maximal subpart" practice, which the WHATWG Encoding Standard follows).
std::string decode_utf8_lossy(std::string_view bytes);

// Unicode's White_Space property (25 code points).
bool is_white_space(char32_t c);

// Removes White_Space characters at both ends. Expects valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// Number of Unicode scalar values in valid UTF-8 text.
std::size_t count_chars(std::string_view text);

// The first `max_chars` scalar values of valid UTF-8 text (all of it when shorter).
std::string_view take_chars(std::string_view text, std::size_t max_chars);

// At most `max_bytes` from the start: a longer text is cut at `max_bytes` and the cut moves back
// while it would fall on a continuation byte (0x80..0xBF), so no character is split.
std::string_view keep_head_bytes(std::string_view text, std::size_t max_bytes);

// At most `max_bytes` from the end: the start moves forward off continuation bytes.
std::string_view keep_tail_bytes(std::string_view text, std::size_t max_bytes);

}  // namespace orvane
