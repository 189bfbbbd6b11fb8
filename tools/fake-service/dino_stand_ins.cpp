/*
 * Walks a directory tree and registers each regular file's bytes with the web API under a URL
 * built from its relative path.
 */
#include "dino_stand_ins.hpp"

#include <fstream>
#include <iterator>
#include <string>

namespace orvane::fake {

std::size_t serve_dino_stand_ins(WebApi& api, const std::filesystem::path& dir) {
    std::error_code ec;
    std::size_t count = 0;
    // A missing or unreadable `dir` sets `ec`, so the loop never runs and the result is 0.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        // The generic form keeps forward slashes on Windows, as the URL needs.
        std::string relative = it->path().lexically_relative(dir).generic_string();
        // Only the top-level catalog matches: `a/catalog.json` becomes
        // `/api/assets/dino/a/catalog.json`.
        std::string path = relative == "catalog.json" ? "/assets/dino/catalog.json" : "/api/assets/dino/" + relative;
        std::ifstream in(it->path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.bad()) {
            api.set_dino_asset(std::move(path), std::move(bytes));
            ++count;
        }
    }
    return count;
}

}  // namespace orvane::fake
