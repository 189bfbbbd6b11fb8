/*
 * Turns a setting from the environment or config.json into the base URLs used for requests, and
 * derives the web and WebSocket addresses from them. Every configured text passes through
 * normalize_base_url, so the later steps can compare prefixes and append paths without parsing
 * again. The API base must also pass token_safe_base, while the web base needs only a valid http
 * or https URL. Nothing is cached: each lookup reads the environment, and the file if needed,
 * afresh.
 */
#include "auth/service_urls.hpp"

#include <cstdlib>
#include <filesystem>

#include "core/json_reader.hpp"

#include "core/url.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"

namespace orvane {
namespace {

std::string without_trailing_slashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

bool is_loopback_host(const Url& url) {
    if (!url.host) return false;
    switch (url.host_kind) {
        case HostKind::ipv4: return url.host->starts_with("127.");
        case HostKind::ipv6: return *url.host == "[::1]";
        case HostKind::domain: return *url.host == "localhost";
        default: return false;
    }
}

std::optional<std::string> normalize_base_url(std::string_view candidate) {
    auto url = parse_url(trim_white_space(candidate));
    if (!url || (url->scheme != "https" && url->scheme != "http")) return std::nullopt;
    return without_trailing_slashes(url->href());
}

bool token_safe_base(std::string_view base) {
    auto url = parse_url(base);
    return url && (url->scheme == "https" || (url->scheme == "http" && is_loopback_host(*url)));
}

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path) {
    // A configuration of a few URLs, installed beside the executable by whoever installed it;
    // anything past this is not one.
    auto text = platform::read_file(path, {.max_bytes = 1024 * 1024, .any_owner = true});
    if (!text) return std::unexpected("cannot read " + path.string() + ": " + platform::describe(text.error()));
    if (!is_valid_utf8(*text)) return std::unexpected(path.string() + " is not UTF-8 text");
    return std::move(*text);
}

std::string derive_web_base(std::string_view api_base) {
    auto url = parse_url(api_base);
    if (!url) return std::string(api_base);
    if (url->host && url->host->size() >= 4 && url->host->starts_with("api.")) {
        // A refused replacement (the empty host of "api.") leaves the URL as it was.
        url->set_hostname(std::string_view(*url->host).substr(4));
    }
    return without_trailing_slashes(url->href());
}

std::string api_url(std::string_view base, std::string_view path) {
    std::string out;
    if (base.starts_with("https://"))
        out = "wss://" + std::string(base.substr(8));
    else if (base.starts_with("http://"))
        out = "ws://" + std::string(base.substr(7));
    else
        out = base;
    out += path;
    return out;
}

namespace {

std::optional<std::string> executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path().string();
}

// A missing file, broken JSON, a root that is no object, an absent key and a value that is no
// string all give none, so callers treat each of them as "not configured".
std::optional<std::string> read_config_string(const std::string& dir, std::string_view key) {
    auto text = read_text_file(std::filesystem::path(dir) / "config.json");
    if (!text) return std::nullopt;
    auto value = json::parse(*text);
    if (!value || !value->if_object()) return std::nullopt;
    const json::Value* v = value->find(key);
    if (!v || !v->if_string()) return std::nullopt;
    return *v->if_string();
}

}  // namespace

std::optional<std::string> resolve_setting_url(const char* variable, std::string_view key,
                                               const std::optional<std::string>& config_dir) {
    if (const char* v = std::getenv(variable); v && is_valid_utf8(v) && !trim_white_space(v).empty()) {
        return normalize_base_url(v);
    }
    if (!config_dir) return std::nullopt;
    auto text = read_config_string(*config_dir, key);
    if (!text) return std::nullopt;
    return normalize_base_url(*text);
}

std::expected<std::string, ApiBaseRefusal> api_base_url(const std::optional<std::string>& config_dir) {
    auto resolved = resolve_setting_url("ORVANE_API", "apiBase", config_dir);
    if (resolved && token_safe_base(*resolved)) return std::move(*resolved);
    if (const char* v = std::getenv("ORVANE_API"); v && is_valid_utf8(v) && !trim_white_space(v).empty())
        return std::unexpected(ApiBaseRefusal{"ORVANE_API", std::string(kApiBaseRefused)});
    // The variable did not decide, so config.json did: a base written there but refused is as
    // plainly a choice of service as the variable's.
    if (config_dir) {
        if (auto text = read_config_string(*config_dir, "apiBase"); text && !trim_white_space(*text).empty())
            return std::unexpected(ApiBaseRefusal{"apiBase in config.json", std::string(kConfigApiBaseRefused)});
    }
    return std::string(kDefaultApiBase);
}

std::expected<std::string, ApiBaseRefusal> api_base_url() { return api_base_url(executable_dir()); }

std::string web_base_url(std::string_view api_base) {
    if (auto set = resolve_setting_url("ORVANE_WEB", "webBase", executable_dir())) return *set;
    return derive_web_base(api_base);
}

}  // namespace orvane
