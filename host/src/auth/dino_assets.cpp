#include "auth/dino_assets.hpp"

#include <charconv>
#include <memory>

#include "platform/data_dir.hpp"
#include "auth/asset_formats.hpp"
#include "auth/proxy.hpp"
#include "core/base64.hpp"
#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "core/log.hpp"
#include "platform/files.hpp"

namespace orvane {

namespace {

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Why `bytes` may not stand as `path`'s file: the catalogue reads as a catalogue within its
// limits; a model or texture is the format its name claims (and came whole, below).
std::optional<std::string> asset_fault(std::string_view path, std::string_view bytes) {
    if (path == kDinoCatalogPath)
        return is_dino_catalogue(bytes) ? std::nullopt : std::optional<std::string>("not a catalogue of species");
    return asset_format_fault(path.substr(path.rfind('/') + 1), bytes);
}

AnswerLimit limit_of(std::string_view path) {
    return path == kDinoCatalogPath ? answer_limit::catalogue : answer_limit::asset;
}

// The cached copy, read inside the cache alone: a link there (to a file elsewhere, to a device) or
// a FIFO is refused at once, and the copy is fetched again. A copy that is past its limit or not
// sound is deleted, so it is neither served nor read again.
std::optional<std::string> read_cached(std::string_view path, const std::filesystem::path& file,
                                       const std::filesystem::path& cache_dir) {
    auto bytes = platform::read_file(file, {.max_bytes = limit_of(path).bytes, .within = cache_dir});
    if (!bytes) {
        if (bytes.error().refusal == platform::FileRefusal::too_large)
            (void)platform::remove_file_in(file.parent_path(), file.filename());
        return std::nullopt;
    }
    // An empty copy is answered as it is: the program never keeps one, so someone put it there.
    if (bytes->empty() && path != kDinoCatalogPath) return std::move(*bytes);
    if (auto fault = asset_fault(path, *bytes)) {
        log::warn(log::kLib, "dino cache: {} is {}, dropped", file.filename().string(), *fault);
        (void)platform::remove_file_in(file.parent_path(), file.filename());
        return std::nullopt;
    }
    return std::move(*bytes);
}

// A download counts only when it was answered with 2xx and not marked "x-dino-source: off", and
// is sound (above). An answer that says it is the file and is not is logged: the copy kept from
// before, if any, stays and is answered instead.
bool usable(std::string_view path, const HttpResponse& reply) {
    if (reply.status < 200 || reply.status > 299) return false;
    for (const auto& [name, value] : reply.headers) {
        if (name == "x-dino-source" && value == "off") return false;
    }
    if (auto fault = asset_fault(path, reply.body)) {
        log::warn(log::kLib, "dino asset {}: the service answered {} ({} bytes); the last good copy stays", path,
                  *fault, reply.body.size());
        return false;
    }
    return true;
}

// Whether the answer is known to be whole, so a copy may be kept: a catalogue that reads is; any
// other file only when the answer announced its length (an answer that ends with its connection
// may have been cut anywhere) and, unencoded, brought exactly that many bytes.
bool whole(std::string_view path, const HttpResponse& reply) {
    if (path == kDinoCatalogPath) return true;
    const std::string* length = reply.header("content-length");
    if (!length) return false;
    const std::string* encoding = reply.header("content-encoding");
    // Encoded, the length counts the bytes on the wire, which the client already held to it.
    if (encoding && *encoding != "identity") return true;
    std::size_t announced = 0;
    auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), announced);
    return ec == std::errc() && end == length->data() + length->size() && announced == reply.body.size();
}

}  // namespace

bool is_dino_catalogue(std::string_view text) {
    if (text.size() > answer_limit::catalogue.bytes) return false;
    auto catalogue = json::parse(text, answer_limit::catalogue.read_options());
    if (!catalogue || !catalogue->if_object() || catalogue->if_object()->empty()) return false;
    for (const auto& species : *catalogue->if_object()) {
        // What the viewer cannot show a species without: its model and its skin patterns.
        const json::Value* model = species.value.find("glbModel");
        const json::Value* patterns = species.value.find("patterns");
        if (!species.value.if_object() || !model || !model->if_string() || !patterns || !patterns->if_object())
            return false;
    }
    return true;
}

bool is_asset_name(std::string_view text) {
    if (text.empty() || text.size() > 96 || !is_alnum(text.front())) return false;
    for (char c : text) {
        if (!is_alnum(c) && c != '.' && c != '-' && c != '_') return false;
    }
    return true;
}

std::optional<std::filesystem::path> dino_cache_file(std::string_view path, const std::filesystem::path& cache_dir) {
    if (path == kDinoCatalogPath) return cache_dir / "catalog.json";
    if (!path.starts_with(kDinoModelPrefix)) return std::nullopt;
    std::string_view rest = path.substr(kDinoModelPrefix.size());
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view folder = rest.substr(0, slash);
    std::string_view file = rest.substr(slash + 1);
    if (!is_asset_name(folder) || !is_asset_name(file)) return std::nullopt;
    return cache_dir / folder / file;
}

std::expected<void, std::string> write_cache_file(const std::filesystem::path& cache_dir,
                                                 const std::filesystem::path& file, std::string_view bytes) {
    // The cache's folders are the program's own, made without following a link planted among them.
    const std::filesystem::path folder = file.parent_path();
    if (auto made = platform::make_private_folder(folder, cache_dir.parent_path()); !made)
        return std::unexpected("cannot create " + folder.string() + ": " + platform::describe(made.error()));
    return platform::write_file_atomically(file, bytes);
}

DinoAssetOptions default_dino_asset_options() {
    DinoAssetOptions options;
    if (auto dir = platform::app_data_dir()) options.cache_dir = *dir / "dino-cache";
    return options;
}

Task<std::expected<std::string, std::string>> dino_asset(App& app, std::string path, DinoAssetOptions options) {
    const std::filesystem::path root = options.cache_dir.value_or(std::filesystem::path());
    std::optional<std::filesystem::path> file = dino_cache_file(path, root);
    if (!file) co_return std::unexpected(std::string(kBadPath));
    if (!options.cache_dir) file.reset();  // no data folder: no copies

    auto read_copy = [file, root, path]() -> std::optional<std::string> {
        if (!file) return std::nullopt;
        return read_cached(path, *file, root);
    };

    if (!path.ends_with("catalog.json")) {
        auto reading = app.runtime.blocking(read_copy);
        std::optional<std::string> cached = co_await std::move(reading);
        if (cached) co_return std::move(*cached);
    }

    HttpRequest request;
    request.url = app.service.api_base + path;
    request.timeout = options.download_timeout;
    request.max_body = limit_of(path).bytes;
    request.lane = HttpLane::bulk;
    auto sending = app.service.http->send(app.runtime, std::move(request));
    auto reply = co_await std::move(sending);
    if (reply && usable(path, *reply)) {
        const bool keep = whole(path, *reply);
        auto bytes = std::make_shared<std::string>(std::move(reply->body));
        if (file && keep) {
            // A failed write is ignored: the bytes are still answered, and the next call of a model
            // file downloads it again.
            auto write = [root, file, bytes] { (void)write_cache_file(root, *file, *bytes); };
            auto writing = app.runtime.blocking(std::move(write));
            co_await std::move(writing);
        }
        co_return std::move(*bytes);
    }

    auto reading = app.runtime.blocking(read_copy);
    std::optional<std::string> cached = co_await std::move(reading);
    if (cached) co_return std::move(*cached);
    co_return std::unexpected(std::string(kModelUnavailable));
}

namespace {

// The asset from the data folder's cache, or downloaded into it.
Task<std::expected<std::string, std::string>> cached_dino_asset(App& app, std::string path) {
    // The data folder is made on first use: file work, so on the blocking pool.
    auto locate = [] { return default_dino_asset_options(); };
    auto locating = app.runtime.blocking(std::move(locate));
    DinoAssetOptions options = co_await std::move(locating);
    auto fetching = dino_asset(app, std::move(path), std::move(options));
    co_return co_await std::move(fetching);
}

}  // namespace

Task<std::expected<std::string, std::string>> dino_asset_route(App& app, std::string request_path) {
    if (!request_path.starts_with(kDinoRoute)) co_return std::unexpected(std::string(kBadPath));
    auto fetching = cached_dino_asset(app, request_path.substr(kDinoRoute.size()));
    co_return co_await std::move(fetching);
}

namespace {

Task<void> answer_dino_route(App& app, std::string request_path, platform::RouteReply reply) {
    std::expected<std::string, std::string> result;
    try {
        auto serving = dino_asset_route(app, std::move(request_path));
        result = co_await std::move(serving);
    } catch (...) {
        // The page's request must be answered whatever happened.
        result = std::unexpected(std::string(kModelUnavailable));
    }
    reply(std::move(result));
}

}  // namespace

void serve_dino_route(App& app, std::string request_path, platform::RouteReply reply) {
    auto task = answer_dino_route(app, std::move(request_path), std::move(reply));
    app.runtime.spawn(std::move(task), "dino_asset route");
}

Task<platform::CommandResult> dino_asset_command(App& app, CommandArgs args) {
    auto path = args.text("path");
    if (!path) co_return std::unexpected(path.error());
    auto fetching = cached_dino_asset(app, std::move(*path));
    auto bytes = co_await std::move(fetching);
    if (!bytes) co_return std::unexpected(std::move(bytes.error()));
    std::string out;
    json::append_string(out, base64_encode(*bytes));
    co_return out;
}

}  // namespace orvane
