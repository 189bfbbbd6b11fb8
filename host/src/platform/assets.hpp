#pragma once
// Serving the embedded pages: path lookup with the .html and /index.html fallbacks, brotli
// decompression, MIME types and the policy header on HTML answers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/embedded_assets.hpp"

namespace orvane {

struct AssetResponse {
    std::string path;  // the entry that answered
    std::vector<std::uint8_t> body;
    std::string mime_type;
    std::optional<std::string> content_security_policy;  // HTML answers only
    bool fallback = false;                               // answered with index.html
};

class AssetTable {
public:
    AssetTable(std::span<const embedded::EmbeddedAsset> entries, std::span<const std::uint8_t> blob,
               std::string content_security_policy);

    // Never fails for a table that holds "/index.html": an unknown path answers the page and logs
    // "Asset `{}` not found; fallback to index.html". A corrupt entry yields std::nullopt.
    std::optional<AssetResponse> get(std::string_view request_path) const;

    // The entry's plain bytes, or std::nullopt when there is no such path or it does not decode.
    std::optional<std::vector<std::uint8_t>> read(std::string_view exact_path) const;

    std::span<const embedded::EmbeddedAsset> entries() const { return entries_; }

private:
    const embedded::EmbeddedAsset* find(std::string_view path) const;
    std::optional<AssetResponse> answer(const embedded::EmbeddedAsset& entry, bool fallback) const;

    std::span<const embedded::EmbeddedAsset> entries_;
    std::span<const std::uint8_t> blob_;
    std::string csp_;
};

// "text/javascript" for scripts, "text/html" for pages, and so on; application/octet-stream
// for an unknown kind.
std::string_view mime_type_for(std::string_view path);

}  // namespace orvane
