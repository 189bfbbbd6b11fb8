#pragma once
// Byte-level helpers shared by the JSON reader and writer (not part of the public interface).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/utf8.hpp"

namespace orvane::json::detail {

static_assert(std::endian::native == std::endian::little, "the string scanners read words");

inline constexpr std::uint64_t ones = 0x0101010101010101ULL;
inline constexpr std::uint64_t highs = 0x8080808080808080ULL;

inline std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// High bit set in each byte of `v` that is zero. Bits above the lowest flagged byte may be false
// positives (borrows), so callers use only the lowest one.
inline std::uint64_t zero_bytes(std::uint64_t v) { return (v - ones) & ~v & highs; }

// Bytes that end a plain run of string text: '"', '\\', a control character or a non-ASCII byte.
inline std::uint64_t string_stops(std::uint64_t w) {
    return zero_bytes(w ^ (ones * '"')) | zero_bytes(w ^ (ones * '\\')) |
           ((w - ones * 0x20) & ~w & highs) | (w & highs);
}

inline bool is_string_stop(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
}

// Index of the first string stop at or after `i`, or `n`.
inline std::size_t find_string_stop(const char* s, std::size_t i, std::size_t n) {
    while (i + 8 <= n) {
        const std::uint64_t stops = string_stops(load8(s + i));
        if (stops) return i + (static_cast<std::size_t>(std::countr_zero(stops)) >> 3);
        i += 8;
    }
    while (i < n && !is_string_stop(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

using orvane::utf8_sequence;

// The text as a JSON string for error messages, cut after 80 bytes.
std::string quoted(std::string_view text);

inline void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace orvane::json::detail
