#pragma once
// The dino stand-ins (tools/dino/stand-ins, made by tools/dino/make-dino.mjs) as the web
// service's dino files: "catalog.json" at "/assets/dino/catalog.json", every "<folder>/<file>"
// at "/api/assets/dino/<folder>/<file>".
#include <cstddef>
#include <filesystem>

#include "web_api.hpp"

namespace orvane::fake {

// Sets every file of `dir` on `api`; the number of files set (0 when `dir` is missing).
std::size_t serve_dino_stand_ins(WebApi& api, const std::filesystem::path& dir);

}  // namespace orvane::fake
