#pragma once
// Base URLs of the web service: their normalised form and the URLs derived from them. Base URLs
// are held as the URL serializer writes them, without trailing "/", so that callers append paths
// that begin with "/".
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/url.hpp"

namespace orvane {

// Trims Unicode white space, parses the text as an absolute URL and keeps it for the schemes http
// and https: the serialization with every trailing "/" removed. None for anything else.
std::optional<std::string> normalize_base_url(std::string_view candidate);

// 127.0.0.0/8, ::1 or "localhost".
bool is_loopback_host(const Url& url);

// Whether the app token may go to this API base: https, or plain http only on a loopback host,
// since the token would otherwise cross the network in clear text.
bool token_safe_base(std::string_view base);

// The whole file as text; a missing or unreadable file and bytes that are not UTF-8 are errors.
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path);

// The URL that environment variable `variable` sets, else the string under `key` in
// "config.json" beside the executable (`config_dir`), normalised; none when neither is valid.
// A variable that is set and not blank is used alone, even when it is invalid.
std::optional<std::string> resolve_setting_url(const char* variable, std::string_view key,
                                               const std::optional<std::string>& config_dir);

inline constexpr std::string_view kDefaultApiBase = "https://api.orvane.vn";

inline constexpr std::string_view kApiBaseRefused =
    "ORVANE_API không dùng được: chỉ nhận địa chỉ https, hoặc http tới chính máy này (127.0.0.1, localhost). "
    "Orvane không mở, để phiên đăng nhập không bị gửi tới nơi khác.";
inline constexpr std::string_view kConfigApiBaseRefused =
    "apiBase trong config.json không dùng được: chỉ nhận địa chỉ https, hoặc http tới chính máy này (127.0.0.1, "
    "localhost). Orvane không mở, để phiên đăng nhập không bị gửi tới nơi khác.";

// A base the player set and the program refuses: where it was set (for the log) and the text the
// player is shown.
struct ApiBaseRefusal {
    std::string source;
    std::string text;
    bool operator==(const ApiBaseRefusal&) const = default;
};

// ORVANE_API, then `apiBase` of config.json (in `config_dir`, the executable's folder when not
// given), then the built-in default. A base that is set (not blank) in either place but refused
// (no http or https URL, or plain http off this machine: token_safe_base) is an error: the stored
// session would otherwise go to a service the player did not choose.
std::expected<std::string, ApiBaseRefusal> api_base_url();
std::expected<std::string, ApiBaseRefusal> api_base_url(const std::optional<std::string>& config_dir);

// ORVANE_WEB, then `webBase` of config.json, then derived from the API base.
std::string web_base_url(std::string_view api_base);

// The web base that belongs to an API base: a host "api.D" becomes "D" (scheme, port, path and
// query stay); any other base, or text that is no URL, is the web base itself.
std::string derive_web_base(std::string_view api_base);

// The WebSocket URL of `path` on `base`: "https://" becomes "wss://", "http://" becomes "ws://",
// then `path` is appended unchanged.
std::string api_url(std::string_view base, std::string_view path);

}  // namespace orvane
