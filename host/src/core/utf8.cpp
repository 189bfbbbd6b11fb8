/*
 * Walks UTF-8 text held in string views and decodes, checks, trims, counts or cuts it. Validation,
 * lossy decoding and trimming share one decoder, which reports how many bytes to advance even for
 * ill-formed input, so their forward loops end. Counting and cutting skip decoding and look only
 * at whether a byte is a continuation byte. Functions that return a view point into the caller's
 * buffer, which must outlive the result.
 */
#include "core/utf8.hpp"

#include <cstdint>

namespace orvane {
namespace {

struct Step {
    char32_t c;        // the scalar value, or U+FFFD for an ill-formed part
    std::size_t size;  // bytes consumed: a whole character or one maximal subpart
    bool valid;
};

// Decodes one character at `pos` (< text.size()). An ill-formed sequence consumes its maximal
// subpart: the longest prefix of a well-formed sequence, or one byte when there is none.
Step decode_step(std::string_view text, std::size_t pos) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    if (p[0] < 0x80) return {p[0], 1, true};
    std::size_t bad = 1;
    const std::size_t size = utf8_sequence(p, text.size() - pos, &bad);
    if (size == 0) return {U'\uFFFD', bad, false};
    // The mask keeps the payload bits of the lead byte; each later byte adds six more. E2 82 AC
    // gives 0x2, then 0x82, then 0x20AC.
    char32_t c = p[0] & (size == 2 ? 0x1F : size == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < size; ++k) c = (c << 6) | (p[k] & 0x3F);
    return {c, size, true};
}

bool is_continuation(char b) { return (static_cast<std::uint8_t>(b) & 0xC0) == 0x80; }

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Step s = decode_step(bytes, i);
        if (!s.valid) return false;
        i += s.size;
    }
    return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    // Only a first guess: one bad byte becomes three, so the output can outgrow the input.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Step s = decode_step(bytes, i);
        if (s.valid)
            out.append(bytes.substr(i, s.size));
        else
            out.append("\xEF\xBF\xBD");
        i += s.size;
    }
    return out;
}

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
        case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
        case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005:
        case 0x2006: case 0x2007: case 0x2008: case 0x2009: case 0x200A:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return false;
    }
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const Step s = decode_step(text, start);
        if (!s.valid || !is_white_space(s.c)) break;
        start += s.size;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t begin = end - 1;  // back to the lead byte of the last character
        while (begin > start && is_continuation(text[begin])) --begin;
        const Step s = decode_step(text, begin);
        // The size check rejects a stray continuation byte after a space: for 20 80, `begin` lands
        // on the space, which decodes to 1 byte, not 2, so trimming stops.
        if (!s.valid || begin + s.size != end || !is_white_space(s.c)) break;
        end = begin;
    }
    return text.substr(start, end - start);
}

std::size_t count_chars(std::string_view text) {
    std::size_t n = 0;
    for (char b : text) n += !is_continuation(b);
    return n;
}

std::string_view take_chars(std::string_view text, std::size_t max_chars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(text[i])) continue;
        // Cutting at the next lead byte, not right after the last counted one, keeps that
        // character's continuation bytes.
        if (seen == max_chars) return text.substr(0, i);
        ++seen;
    }
    return text;
}

std::string_view keep_head_bytes(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // The early return guarantees that `text[end]` exists. For 61 C3 A9 with a limit of 2, `end`
    // moves from 2 to 1.
    std::size_t end = max_bytes;
    while (end > 0 && is_continuation(text[end])) --end;
    return text.substr(0, end);
}

std::string_view keep_tail_bytes(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // With a limit of 0 this equals the size, and the loop's bound check prevents a read past the
    // end.
    std::size_t start = text.size() - max_bytes;
    while (start < text.size() && is_continuation(text[start])) ++start;
    return text.substr(start);
}

}  // namespace orvane
