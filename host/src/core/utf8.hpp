#pragma once
// UTF-8 text helpers: lossy decoding, Unicode white space, counting and cutting on character
// boundaries.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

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
