#pragma once
// Small but well-formed dino files, for the tests of what the asset cache keeps.
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::testing {

inline void put_le32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void put_be32(std::string& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A binary glTF: header, the JSON chunk and a binary chunk holding `bin`.
inline std::string glb_holding(std::string_view bin) {
    std::string json = R"({"asset":{"version":"2.0"}})";
    while (json.size() % 4) json += ' ';
    std::string out = "glTF";
    put_le32(out, 2);
    put_le32(out, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    put_le32(out, static_cast<std::uint32_t>(json.size()));
    put_le32(out, 0x4E4F534A);
    out += json;
    put_le32(out, static_cast<std::uint32_t>(bin.size()));
    put_le32(out, 0x004E4942);
    out += bin;
    return out;
}

inline std::string tiny_glb(std::size_t bin_bytes = 16) { return glb_holding(std::string(bin_bytes, '\x01')); }

// A PNG of `width` x `height`: signature, IHDR, an (empty-ish) IDAT and IEND. Chunk CRCs are not
// checked by the cache and left zero.
inline std::string tiny_png(std::uint32_t width = 2, std::uint32_t height = 2) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    put_be32(out, 13);
    out += "IHDR";
    put_be32(out, width);
    put_be32(out, height);
    out += std::string("\x08\x06\x00\x00\x00", 5);
    put_be32(out, 0);  // CRC
    put_be32(out, 2);
    out += "IDAT";
    out += std::string("\x78\x9c", 2);
    put_be32(out, 0);
    put_be32(out, 0);
    out += "IEND";
    put_be32(out, 0);
    return out;
}

}  // namespace orvane::testing
