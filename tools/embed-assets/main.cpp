// orvane-embed DIST OUT.cpp OUT.bin
#include "embed.hpp"

#include <cstdio>
#include <fstream>

namespace {

// Writes through a temporary file and a rename, and leaves an existing file alone when its
// content is the same, so that unchanged pages do not rebuild the host.
bool write_if_changed(const std::filesystem::path& path, const void* data, std::size_t size) {
    {
        // The inner block closes the reader before the rename below replaces the file.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (old.size() == size && std::equal(old.begin(), old.end(), static_cast<const char*>(data))) {
                return true;
            }
        }
    }
    // The temporary file sits beside its target, so the rename stays within one file system and a
    // reader sees the old content or the new, not a half-written file.
    auto tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return false;
    }
    // With an error_code the rename reports failure through the return value instead of throwing.
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: orvane-embed DIST OUT.cpp OUT.bin\n");
        return 2;
    }
    try {
        auto files = orvane::embed::compress_all(orvane::embed::collect(argv[1]));
        auto blob = orvane::embed::render_blob(files);
        // The path goes into the generated source's .incbin, so it is made absolute: the assembler
        // may run in another directory.
        auto source = orvane::embed::render_table_source(files, std::filesystem::absolute(argv[3]));
        // The blob goes first, and a failure there skips the source, so a new table is not written
        // without its blob.
        if (!write_if_changed(argv[3], blob.data(), blob.size()) ||
            !write_if_changed(argv[2], source.data(), source.size())) {
            std::fprintf(stderr, "orvane-embed: cannot write the output\n");
            return 1;
        }
        std::size_t raw = 0;
        for (const auto& f : files) raw += f.size;
        std::printf("orvane-embed: %zu files, %zu bytes compressed to %zu\n", files.size(), raw, blob.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-embed: %s\n", e.what());
        return 1;
    }
    return 0;
}
