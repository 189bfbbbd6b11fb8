/*
 * Checks that downloaded bytes are what their file name's extension claims, using only the
 * format's own header and length fields; no image or model is decoded. asset_format_fault picks a
 * checker from a table by extension and puts the format's name before the reason it returns. Each
 * checker shares one contract: an empty optional means no fault was found, a text says what is
 * wrong. They test the size before reading at fixed offsets, because the integer readers do no
 * bounds check.
 */
#include "auth/asset_formats.hpp"

#include <cstdint>
#include <fmt/format.h>

#include "core/ascii.hpp"
#include "core/json_reader.hpp"

namespace orvane {

namespace {

// The caller must know that at + 4 bytes exist. Each byte goes through unsigned char first, since
// a signed char of 0x80 or more would spread ones into the higher bits. Bytes 02 00 00 00 give 2.
std::uint32_t le32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
// High byte first, as PNG stores its numbers: 00 00 01 00 gives 256.
std::uint32_t be32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}
unsigned be16(std::string_view b, std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[at])) << 8 | static_cast<unsigned char>(b[at + 1]);
}

std::optional<std::string> side_fault(std::uint64_t width, std::uint64_t height) {
    // The limit itself is accepted: a side of 16384 passes, 16385 does not.
    if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide)
        return fmt::format("an image of {}x{} pixels", width, height);
    return std::nullopt;
}

// Binary glTF: the 12-byte header ("glTF", version 2, the whole length), then chunks that tile
// the rest exactly, the first of them the JSON chunk.
std::optional<std::string> glb_fault(std::string_view b) {
    if (b.size() < 12 || b.substr(0, 4) != "glTF") return "no GLB header";
    if (le32(b, 4) != 2) return fmt::format("GLB version {}", le32(b, 4));
    // Equality refuses a file cut short as well as one with bytes added at the end.
    if (le32(b, 8) != b.size()) return fmt::format("its header says {} bytes, {} came", le32(b, 8), b.size());
    std::size_t at = 12;
    for (bool first = true; at < b.size(); first = false) {
        if (b.size() - at < 8) return "a chunk header cut short";
        const std::uint64_t length = le32(b, at);
        // These are the letters "JSON" read low byte first.
        if (first && le32(b, at + 4) != 0x4E4F534A) return "its first chunk is not the JSON chunk";
        // The subtraction cannot wrap, as the check above left at least 8 bytes. A chunk may end
        // exactly at the file's end, so `at` never passes b.size(): in a 40-byte file, a first
        // chunk of length 20 moves it from 12 to 40 and the loop ends.
        if (length > b.size() - at - 8) return "a chunk longer than the file";
        at += 8 + length;
    }
    // A bare 12-byte header that states length 12 passes every earlier check and never enters the
    // loop.
    if (at == 12) return "no chunks";
    return std::nullopt;
}

// glTF as JSON: an object naming the glTF version it follows.
std::optional<std::string> gltf_fault(std::string_view b) {
    auto value = json::parse(b);
    if (!value || !value->if_object()) return "not a JSON object";
    const json::Value* asset = value->find("asset");
    if (!asset || !asset->if_object() || !asset->find("version") || !asset->find("version")->if_string())
        return "no asset.version";
    return std::nullopt;
}

// PNG: the signature, then the IHDR chunk with the image's size.
std::optional<std::string> png_fault(std::string_view b) {
    // 33 bytes are the 8-byte signature and a whole IHDR chunk: length 4, type 4, data 13,
    // checksum 4.
    if (b.size() < 33 || b.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) return "no PNG signature";
    if (be32(b, 8) != 13 || b.substr(12, 4) != "IHDR") return "no IHDR chunk";
    // The last 12 bytes are a zero length, the type and a checksum that is not compared. The
    // explicit count of 8 matters: without it the literal would end at its first zero byte.
    if (b.substr(b.size() - 12, 8) != std::string_view("\0\0\0\0IEND", 8)) return "it does not end with its IEND chunk";
    return side_fault(be32(b, 16), be32(b, 20));
}

// JPEG: the start-of-image marker, then segments up to a start-of-frame with the image's size.
std::optional<std::string> jpeg_fault(std::string_view b) {
    if (b.size() < 4 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8)
        return "no JPEG start-of-image";
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) return "a JPEG segment without its marker";
        const unsigned marker = static_cast<unsigned char>(b[at + 1]);
        // Moving one byte lets the second 0xFF start the marker: FF FF C0 is read next as FF C0.
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // The length counts its own two bytes but not the marker, so it is at least 2 and the next
        // segment starts at at + 2 + length: 16 at offset 2 leads to 20.
        const unsigned length = be16(b, at + 2);
        if (length < 2 || at + 2 + length > b.size()) return "a JPEG segment longer than the file";
        // C4, C8 and CC lie inside the range but do not start a frame.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Seven bytes hold the length, one byte of precision, then height and width. Height
            // comes first, hence the swapped offsets below.
            if (length < 7) return "a JPEG frame header cut short";
            return side_fault(be16(b, at + 7), be16(b, at + 5));
        }
        at += 2 + length;
    }
    return "no JPEG frame header";
}

// WebP: the RIFF container of the whole length, of form "WEBP".
std::optional<std::string> webp_fault(std::string_view b) {
    if (b.size() < 16 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WEBP") return "no WebP header";
    // The RIFF length leaves out the first 8 bytes, so a 108-byte file says 100. The sum is done
    // in 64 bits so that it cannot wrap.
    if (static_cast<std::uint64_t>(le32(b, 4)) + 8 != b.size()) return "its RIFF length is not the file's";
    return std::nullopt;
}

// KTX 2: its twelve-byte identifier.
std::optional<std::string> ktx2_fault(std::string_view b) {
    static constexpr std::string_view id("\xABKTX 20\xBB\r\n\x1A\n", 12);
    if (b.size() < 80 || b.substr(0, 12) != id) return "no KTX 2 identifier";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> asset_format_fault(std::string_view file_name, std::string_view bytes) {
    // Only the text after the last dot counts, in lower case, so "rex.v2.GLB" is checked as "glb".
    // A name without a dot is not checked at all.
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string extension = ascii_lowercase(file_name.substr(dot + 1));
    struct Format {
        std::string_view extension;
        std::string_view name;
        std::optional<std::string> (*fault)(std::string_view);
    };
    static constexpr Format formats[] = {
        {"glb", "GLB model", glb_fault},      {"gltf", "glTF model", gltf_fault}, {"png", "PNG image", png_fault},
        {"jpg", "JPEG image", jpeg_fault},    {"jpeg", "JPEG image", jpeg_fault}, {"webp", "WebP image", webp_fault},
        {"ktx2", "KTX 2 texture", ktx2_fault},
    };
    for (const Format& f : formats) {
        if (f.extension != extension) continue;
        if (auto fault = f.fault(bytes)) return fmt::format("not a {}: {}", f.name, *fault);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace orvane
