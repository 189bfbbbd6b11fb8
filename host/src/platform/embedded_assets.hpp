#pragma once
// The table of compressed page files that the build generates from web/dist.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvane::embedded {

struct EmbeddedAsset {
    std::string_view path;        // begins with "/"
    std::size_t offset;           // into blob()
    std::size_t compressed_size;  // brotli stream length
    std::size_t size;             // length once decompressed
};

// Defined by the generated embedded_assets.cpp (library orvane_assets).
std::span<const EmbeddedAsset> table();
std::span<const std::uint8_t> blob();

}  // namespace orvane::embedded
