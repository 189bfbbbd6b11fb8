#include "auth/service_urls.hpp"

#include "core/url.hpp"
#include "core/utf8.hpp"

namespace orvane {
namespace {

std::string without_trailing_slashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::optional<std::string> normalize_base_url(std::string_view candidate) {
    auto url = parse_url(trim_white_space(candidate));
    if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
    return without_trailing_slashes(url->href());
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

}  // namespace orvane
