/*
 * Answers page requests from a table of brotli-compressed entries that lie in one blob. A request
 * path is decoded, given a leading slash and tried against the table in several spellings; the
 * entry found is decompressed and wrapped with its MIME type. A path that matches nothing gets the
 * index page, but an entry that is found and fails to decode gives no answer at all.
 */
#include "platform/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/log.hpp"

namespace orvane {

namespace {

constexpr std::string_view kIndex = "/index.html";

// Turns each valid %XX into one byte: "%41" gives 4 * 16 + 1 = 65, the letter A. A percent sign
// without two hex digits after it is kept as it stands, and a plus sign is not turned into a
// space.
std::string percent_decoded(std::string_view s) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

}  // namespace

// Entries and blob are only viewed, not copied, so both must outlive the table.
AssetTable::AssetTable(std::span<const embedded::EmbeddedAsset> entries, std::span<const std::uint8_t> blob,
                       std::string content_security_policy)
    : entries_(entries), blob_(blob), csp_(std::move(content_security_policy)) {}

const embedded::EmbeddedAsset* AssetTable::find(std::string_view path) const {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const embedded::EmbeddedAsset& e) { return e.path == path; });
    return it == entries_.end() ? nullptr : &*it;
}

std::optional<std::vector<std::uint8_t>> AssetTable::read(std::string_view exact_path) const {
    const auto* entry = find(exact_path);
    // The range check keeps the decoder from reading past the end of the blob.
    if (!entry || entry->offset + entry->compressed_size > blob_.size()) return std::nullopt;
    std::vector<std::uint8_t> out(entry->size);
    std::size_t decoded = out.size();
    auto result = BrotliDecoderDecompress(entry->compressed_size, blob_.data() + entry->offset, &decoded, out.data());
    // A stream that decodes to fewer bytes than the entry declares counts as corrupt, so a short
    // body is not padded with zeros.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry->size) return std::nullopt;
    return out;
}

std::optional<AssetResponse> AssetTable::answer(const embedded::EmbeddedAsset& entry, bool fallback) const {
    auto body = read(entry.path);
    if (!body) {
        log::error(log::kLib, "Asset `{}` is corrupt", entry.path);
        return std::nullopt;
    }
    AssetResponse r{std::string(entry.path), std::move(*body), std::string(mime_type_for(entry.path)), std::nullopt,
                    fallback};
    if (r.mime_type == "text/html") r.content_security_policy = csp_;
    return r;
}

std::optional<AssetResponse> AssetTable::get(std::string_view request_path) const {
    std::string path = percent_decoded(request_path);
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');

    if (const auto* e = find(path)) return answer(*e, false);
    if (path.back() != '/') {
        if (const auto* e = find(path + ".html")) return answer(*e, false);
    }
    // Trailing slashes are dropped before the index name is added: "/docs/" looks up
    // "/docs/index.html", and "/" becomes empty and looks up "/index.html".
    std::string dir = path;
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    if (const auto* e = find(dir + "/index.html")) return answer(*e, false);

    log::warn(log::kLib, "Asset `{}` not found; fallback to index.html", path);
    if (const auto* e = find(kIndex)) return answer(*e, true);
    return std::nullopt;
}

std::string_view mime_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".webp", "image/webp"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain"},
        {".glb", "model/gltf-binary"},
        {".gltf", "model/gltf+json"},
    }};
    // A dot before the last slash belongs to a directory: "/v1.2/readme" has no extension and gets
    // the general binary type.
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    // Lower-cased because the table is compared exactly, so "LOGO.PNG" is found as ".png".
    std::string ext(path.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [e, type] : kTypes) {
        if (e == ext) return type;
    }
    return "application/octet-stream";
}

}  // namespace orvane
