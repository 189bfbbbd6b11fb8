#pragma once
// Build-time embedder: walks a folder, brotli-compresses every file and writes the blob and the
// C++ table that the host serves its pages from.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::embed {

struct InputFile {
    std::string path;  // "/" + path relative to the root, with "/" separators
    std::vector<std::uint8_t> bytes;
};

struct CompressedFile {
    std::string path;
    std::vector<std::uint8_t> compressed;
    std::size_t size = 0;
};

// Every regular file below root, sorted by path. Throws std::runtime_error on I/O failure.
std::vector<InputFile> collect(const std::filesystem::path& root);

// Brotli at the best quality, one stream per file, spread over the machine's cores.
std::vector<CompressedFile> compress_all(std::vector<InputFile> files);

// The generated C++ source: the table, plus an .incbin of blob_path.
std::string render_table_source(const std::vector<CompressedFile>& files,
                                const std::filesystem::path& blob_path);

// The concatenated compressed streams, in table order.
std::vector<std::uint8_t> render_blob(const std::vector<CompressedFile>& files);

}  // namespace orvane::embed
