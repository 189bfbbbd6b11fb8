#pragma once
// URL parsing and serialization after the WHATWG URL Standard: the basic URL parser for every
// scheme (UTF-8 only, no setters but the hostname's), the host parser with IDNA (libidn2), IPv4
// and IPv6 hosts, the percent-encode sets, the origin and the application/x-www-form-urlencoded
// serializer and parser.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

enum class UrlError {
    missing_scheme,     // a relative reference without a (usable) base
    host_missing,       // "http://" with nothing after it, or credentials and no host
    invalid_port,       // not decimal digits, or above 65535
    invalid_domain,     // domain-to-ASCII failed (IDNA) or the result is empty
    invalid_host_char,  // a forbidden host or domain code point
    invalid_ipv4,
    invalid_ipv6,
};

// A short English description, e.g. "invalid port number".
std::string_view describe(UrlError error);

enum class HostKind { domain, ipv4, ipv6, opaque, empty };

enum class PercentEncodeSet {
    c0_control,
    fragment,
    query,
    special_query,
    path,
    userinfo,
    component,
    form_urlencoded,
};

// Scheme, host and port; an opaque origin has none of them and equals no other origin.
struct Origin {
    bool opaque = true;
    std::string scheme;
    std::string host;  // serialized
    std::optional<std::uint16_t> port;

    // "https://example.com:8443", or "null" for an opaque origin.
    std::string serialize() const;
};

// Same origin as the URL Standard defines it: two tuple origins with equal scheme, host and port.
bool same_origin(const Origin& a, const Origin& b);

struct Url {
    std::string scheme;  // lower case, without ":"
    std::string username;
    std::string password;
    std::optional<std::string> host;  // serialized host ("[::1]" for IPv6); none for no host
    HostKind host_kind = HostKind::empty;
    std::optional<std::uint16_t> port;  // none when absent or the scheme's default
    std::vector<std::string> path;      // segments of a hierarchical path
    std::optional<std::string> opaque_path;  // set instead of `path` for e.g. "mailto:x"
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool is_special() const;
    bool has_credentials() const { return !username.empty() || !password.empty(); }

    std::string href() const;        // the serialization
    std::string pathname() const;    // "/a/b", or the opaque path
    Origin origin() const;

    // The hostname setter: parses `text` as a host for this URL. Returns false and leaves the URL
    // unchanged when the text is refused (e.g. an empty host for a special scheme).
    bool set_hostname(std::string_view text);
};

// Parses `input` against an optional base URL. Leading and trailing C0 controls and spaces are
// stripped, ASCII tab and newline removed anywhere; invalid UTF-8 reads as U+FFFD.
std::expected<Url, UrlError> parse_url(std::string_view input, const Url* base = nullptr);

// The default port of a special scheme: 80 (http, ws), 443 (https, wss); none otherwise.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// UTF-8 percent-encodes every byte of `text` that is in `set` (for the form set, space becomes "+").
std::string percent_encode(std::string_view text, PercentEncodeSet set);

// Replaces "%XX" escapes with their bytes; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// application/x-www-form-urlencoded: "a=b&c=d" with "+" for space.
std::string form_urlencoded_serialize(const std::vector<std::pair<std::string, std::string>>& pairs);
std::vector<std::pair<std::string, std::string>> form_urlencoded_parse(std::string_view query);

}  // namespace orvane
