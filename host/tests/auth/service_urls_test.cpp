/*
 * Pins how a service address is turned into the forms the program uses: a normalised base, the
 * matching web site base, and the WebSocket address, along with the decision whether a token may
 * travel to it. Each test walks a table of inputs and expected results and shares no state with
 * the others. Normalising refuses bad input with an empty optional, while the web base and
 * WebSocket functions return text they cannot convert unchanged apart from the appended path.
 */
#include "auth/service_urls.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace orvane {
namespace {

TEST(ServiceUrls, BaseUrlsAreNormalisedWithoutTrailingSlash) {
    // In the first row the outer spaces go, scheme and host become lower case, port 443 is dropped
    // as the default for https, and both trailing slashes are removed, while the path keeps its
    // capitals. Schemes other than http and https give no result.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"  HTTPS://API.Example.COM:443/Some/Path//  ", "https://api.example.com/Some/Path"},
        {"\xE3\x80\x80http://localhost:8080/\xC2\xA0", "http://localhost:8080"},  // Unicode white space
        {"http://127.0.0.1:3000", "http://127.0.0.1:3000"},
        {"http://127.9.8.7:80/", "http://127.9.8.7"},
        {"HTTP://[0:0::1]:8080/x/", "http://[::1]:8080/x"},
        {"http://LOCALHOST", "http://localhost"},
        {"https://example.com", "https://example.com"},
        {"http://example.com", "http://example.com"},
        {"http://api.orvane.vn/", "http://api.orvane.vn"},
        {"http://0x7f000001", "http://127.0.0.1"},  // the host parser's reading of the number
        {"https://example.com/a b?x=1", "https://example.com/a%20b?x=1"},
        {"https://Ex\xC3\xA4mple.com/", "https://xn--exmple-cua.com"},
        {"ftp://example.com", std::nullopt},
        {"wss://example.com", std::nullopt},
        {"example.com", std::nullopt},
        {"not a url", std::nullopt},
        {"http://", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& [in, out] : cases) {
        auto got = normalize_base_url(in);
        // The second column decides which check applies: a value is the exact normalised text, and
        // an empty optional means the input must be refused.
        if (out)
            EXPECT_EQ(got, std::optional<std::string>(*out)) << in;
        else
            EXPECT_EQ(got, std::nullopt) << in;
    }
}

// Plain http carries the app token only to this machine: it would cross the network in clear text.
TEST(ServiceUrls, TokensGoOnlyOverHttpsOrToALoopbackHost) {
    const std::pair<std::string_view, bool> cases[] = {
        {"https://api.example.com", true},  {"http://127.0.0.1:3000", true},    {"http://127.9.8.7", true},
        {"http://[::1]:8080/x", true},      {"http://localhost", true},         {"http://example.com", false},
        {"http://128.0.0.1", false},        {"http://10.0.0.1:3000", false},    {"http://[::2]", false},
        {"http://localhost.example.com", false}, {"ftp://example.com", false}, {"not a url", false},
    };
    for (const auto& [base, safe] : cases) EXPECT_EQ(token_safe_base(base), safe) << base;
}

TEST(ServiceUrls, WebBaseDropsTheApiLabel) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"https://api.example.com", "https://example.com"},
        {"http://api.example.com:8080/base?q=1", "http://example.com:8080/base?q=1"},
        {"https://api.localhost/x/", "https://localhost/x"},
        {"http://127.0.0.1:3000", "http://127.0.0.1:3000"},   // an IP address stays
        {"http://[::1]:3000", "http://[::1]:3000"},
        {"https://apix.example.com", "https://apix.example.com"},
        {"https://www.api.example.com", "https://www.api.example.com"},
        {"https://api./p", "https://api./p"},                  // an empty host is refused
        {"no url at all", "no url at all"},                     // unparsable: unchanged
    };
    for (const auto& [api, web] : cases) EXPECT_EQ(derive_web_base(api), web) << api;
}

TEST(ServiceUrls, ApiUrlSwapsTheSchemeForWebSocketAndAppendsThePath) {
    const struct {
        std::string_view base, path, out;
    } cases[] = {
        {"https://api.example.com", "/api/ws", "wss://api.example.com/api/ws"},
        {"http://127.0.0.1:3000", "/api/voice", "ws://127.0.0.1:3000/api/voice"},
        {"https://example.com/prefix", "/api/ws", "wss://example.com/prefix/api/ws"},
        {"HTTPS://example.com", "/api/ws", "HTTPS://example.com/api/ws"},  // compared in lower case only
        {"wss://already", "/x", "wss://already/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(api_url(c.base, c.path), c.out) << c.base;
}

}  // namespace
}  // namespace orvane
