/*
 * Turns bytes into base64 text and back. Both public encoders share one helper that takes the
 * alphabet and a padding flag, while the decoder looks characters up in a table built at compile
 * time from the standard alphabet. Text from the unpadded URL encoder is therefore not generally
 * readable by the decoder.
 */
#include "core/base64.hpp"

#include <array>
#include <cstdint>

namespace orvane {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Indexed by unsigned byte; -1 marks characters outside the alphabet, including '=', so misplaced
// padding fails the lookup.
constexpr std::array<std::int8_t, 256> kValues = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}();

}  // namespace

namespace {

std::string encode(std::string_view bytes, std::string_view alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Without the unsigned char step, a byte such as 0xFF could sign-extend where char is signed
    // and push v >> 18 past the alphabet's end.
    auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (std::size_t rest = bytes.size() - i; rest > 0) {
        // Missing bytes count as zero bits: a lone 0x4D gives v = 0x4D0000, indices 19 and 16, so
        // "TQ" and then "==" if padded.
        std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2) out += alphabet[(v >> 6) & 63];
        if (pad) out.append(rest == 2 ? 1 : 2, '=');
    }
    return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes) { return encode(bytes, kAlphabet, true); }

std::string base64url(std::string_view bytes) {
    return encode(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", false);
}

std::optional<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t data = last ? 4 - padding : 4;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Shifts for padding too, so the data bits always end up at the top of the 24.
            v <<= 6;
            if (k >= data) continue;  // a padding character
            std::int8_t d = kValues[static_cast<unsigned char>(text[i + k])];
            if (d < 0) return std::nullopt;
            v |= static_cast<std::uint32_t>(d);
        }
        out += static_cast<char>(v >> 16);
        if (data > 2) out += static_cast<char>((v >> 8) & 0xff);
        if (data > 3) out += static_cast<char>(v & 0xff);
        // Bits beyond the data would make two texts decode to the same bytes.
        if (data == 2 && (v & 0xffff) != 0) return std::nullopt;
        // "TWE=" decodes to "Ma", but "TWF=" leaves 0x40 in the low byte and is refused.
        if (data == 3 && (v & 0xff) != 0) return std::nullopt;
    }
    return out;
}

}  // namespace orvane
