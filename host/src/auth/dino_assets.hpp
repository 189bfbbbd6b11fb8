#pragma once
// The dino viewer's catalogue and model files, fetched from the web service and kept in the data
// folder's "dino-cache". Model files are served from the copy once it exists; the catalogue (any
// path ending in "catalog.json") is fetched every time and falls back to its copy. Only answers
// from the service's own origin count, within their limits, and only whole ones are kept: the
// catalogue once it reads as one, a model or texture once its length is as announced and it is the
// format its name claims (asset_formats.hpp). A copy that is not sound is dropped, not served.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/app.hpp"
#include "kernel/commands.hpp"
#include "core/async.hpp"

namespace orvane {

inline constexpr std::string_view kDinoCatalogPath = "/assets/dino/catalog.json";
inline constexpr std::string_view kDinoModelPrefix = "/api/assets/dino/";
inline constexpr std::string_view kModelUnavailable = "Không tải được model";
// The pages' own-origin route to the same files: kDinoRoute + an asset path.
inline constexpr std::string_view kDinoRoute = "/dino-asset";

// Whether `text` is a dino catalogue within its limits: one JSON object of at least one species,
// each an entry (an object) naming its model (`glbModel`, text) and its `patterns` (an object).
bool is_dino_catalogue(std::string_view text);

// 1 to 96 bytes; an ASCII letter or digit first; then ASCII letters, digits, ".", "-", "_".
bool is_asset_name(std::string_view text);

// The cache file of an asset path under `cache_dir` (the "dino-cache" folder); none when the path
// has neither accepted form.
std::optional<std::filesystem::path> dino_cache_file(std::string_view path, const std::filesystem::path& cache_dir);

// Writes a cache file under `cache_dir`, creating its folders (none through a link), through a
// temporary file and a rename: a copy is whole or absent, since cache-first serving would answer a
// truncated copy for ever.
std::expected<void, std::string> write_cache_file(const std::filesystem::path& cache_dir,
                                                 const std::filesystem::path& file, std::string_view bytes);

struct DinoAssetOptions {
    // The "dino-cache" folder; none when the data folder is unavailable (no copies then).
    std::optional<std::filesystem::path> cache_dir;
    // Total time-out of every download (the catalogue's too), in place of the shared client's.
    std::chrono::milliseconds download_timeout = std::chrono::seconds(120);
};

// The data folder's "dino-cache".
DinoAssetOptions default_dino_asset_options();

// The asset's bytes, or "Đường dẫn không hợp lệ" / "Không tải được model".
Task<std::expected<std::string, std::string>> dino_asset(App& app, std::string path, DinoAssetOptions options);

// The `dino_asset` command (argument `path`). The page bridge carries JSON only, so the bytes go
// as one JSON string in base64.
Task<platform::CommandResult> dino_asset_command(App& app, CommandArgs args);

// The answer of the kDinoRoute route to a request path under it: the asset's raw bytes (models
// are megabytes: no base64, no JSON), with the same checks on the asset path as the command.
Task<std::expected<std::string, std::string>> dino_asset_route(App& app, std::string request_path);
// Answers one request of the route on the runtime; the reply is called exactly once.
void serve_dino_route(App& app, std::string request_path, platform::RouteReply reply);

}  // namespace orvane
