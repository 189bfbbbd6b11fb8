/*
 * Parses URL text into Url records by the URL Standard's state machine and writes them back as
 * strings. parse_url trims and cleans the input, then a Parser walks it byte by byte, filling the
 * caller's Url and taking from the base what a relative reference leaves out. Host text goes
 * through parse_host, which settles on IPv6, opaque, IPv4 or domain and returns it already
 * serialized, so the output methods only join stored parts. Percent-encoding also happens during
 * parsing, through the one character table that percent_encode uses. The parser writes as it goes,
 * so both callers give it a scratch Url and use the result only when run() reports no error.
 */
#include "core/url.hpp"

#include "core/ascii.hpp"
#include "core/utf8.hpp"

#include <idn2.h>

#include <array>
#include <cstdlib>
#include <fmt/format.h>

namespace orvane {
namespace {

// Stands for the end of input. Bytes are widened through unsigned char before they are compared
// with it, so a 0xFF byte becomes 255 and can't pass for -1.
constexpr int kEof = -1;

// These predicates take int so that kEof can be passed straight in: -1 lies outside every range
// and gives false.
bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(int c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that is_ascii_hex has accepted; other input gives a meaningless number. 'F'
// is lowered to 'f' and gives 5 + 10 = 15.
int hex_value(int c) {
    if (is_ascii_digit(c)) return c - '0';
    return ascii_lower(static_cast<char>(c)) - 'a' + 10;
}

// The sets are nested, so each test adds characters and then returns for the set that ends there:
// query, path, userinfo, component, form_urlencoded. A character added above a return joins every
// larger set below it. c0_control, fragment and special_query branch off and return their own
// answer.
bool in_encode_set(unsigned char c, PercentEncodeSet set) {
    using S = PercentEncodeSet;
    if (c < 0x20 || c > 0x7E) return true;  // C0 controls and everything above "~"
    if (set == S::c0_control) return false;
    if (set == S::fragment) return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    // query and its supersets
    if (c == ' ' || c == '"' || c == '#' || c == '<' || c == '>') return true;
    if (set == S::query) return false;
    if (set == S::special_query) return c == '\'';
    // path and its supersets
    if (c == '?' || c == '`' || c == '{' || c == '}') return true;
    if (set == S::path) return false;
    // The range '[' to '^' covers "[", "\", "]" and "^".
    if (c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|') return true;
    if (set == S::userinfo) return false;
    // '$' to '&' includes "%", so escapes are themselves escaped from component upwards: "a%20b"
    // becomes "a%2520b". The smaller sets leave "%" alone, which lets a URL that is already
    // escaped pass through the parser unchanged.
    if ((c >= '$' && c <= '&') || c == '+' || c == ',') return true;
    if (set == S::component) return false;
    return c == '!' || (c >= '\'' && c <= ')') || c == '~';  // form_urlencoded
}

// Works on single bytes, so a multi-byte UTF-8 character becomes one escape per byte: C3 A9 gives
// "%C3%A9". The space test must come first, because in_encode_set would otherwise turn a form
// space into "%20".
void append_encoded(std::string& out, unsigned char c, PercentEncodeSet set) {
    if (set == PercentEncodeSet::form_urlencoded && c == ' ') {
        out += '+';
    } else if (in_encode_set(c, set)) {
        out += fmt::format("%{:02X}", c);
    } else {
        out += static_cast<char>(c);
    }
}

// "%" is absent here, so an opaque host may keep its escapes; is_forbidden_domain adds it, because
// a domain has been percent-decoded by the time it is tested.
bool is_forbidden_host(unsigned char c) {
    switch (c) {
        case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
        case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain(unsigned char c) {
    return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Compares exactly, so the scheme must already be in lower case; the scheme states lower each
// letter as they collect it.
bool is_special_scheme(std::string_view s) {
    return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// Escaped dots count as dots. The path state leaves "%2e" as it is in the buffer, so without these
// spellings "%2e%2e" would be stored as an ordinary segment instead of going up one level.
bool is_single_dot(std::string_view s) { return s == "." || ascii_iequals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
    return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

// Accepts "C|" as well as "C:". The path state rewrites the bar to a colon when it stores the
// first segment of a file URL, so the normalized test below is enough for stored paths.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// The two characters must be the whole text or be followed by a delimiter: "C:/x" matches, "C:x"
// doesn't.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    const char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

// ---- hosts ------------------------------------------------------------------------------------

struct Host {
    // A default-constructed Host is thus the empty host with empty text, which the file_host state
    // uses to replace "localhost".
    HostKind kind = HostKind::empty;
    std::string text;  // serialized
};

std::string serialize_ipv4(std::uint32_t a) {
    return fmt::format("{}.{}.{}.{}", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
}

// Takes the pieces as numbers in host byte order and returns the text with its brackets, ready to
// be placed in a URL.
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& a) {
    // The first longest run of two or more zero pieces is compressed to "::".
    int compress = -1, best = 1;
    for (int i = 0; i < 8;) {
        if (a[i] != 0) { ++i; continue; }
        int j = i;
        while (j < 8 && a[j] == 0) ++j;
        // The strict comparison keeps the earlier of two equally long runs, and starting `best` at
        // 1 leaves a lone zero piece written out as "0".
        if (j - i > best) { best = j - i; compress = i; }
        i = j;
    }
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && a[i] == 0) continue;
        ignore0 = false;
        if (i == compress) {
            // A piece before the run has already written its own colon, so one more completes the
            // "::"; at index 0 there is none and both are needed. 2001:db8:0:0:0:0:0:1 gives
            // "2001:" and "db8:", then ":", then "1".
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        out += fmt::format("{:x}", a[i]);
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// Takes the text without brackets. Pieces are stored from the left as they are read, and
// `compress` remembers the index just after the "::", so that the pieces following it can be moved
// to the right end once their number is known.
std::expected<std::array<std::uint16_t, 8>, UrlError> parse_ipv6(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    int piece = 0, compress = -1;
    std::size_t p = 0;
    const auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : kEof; };
    const auto fail = std::unexpected(UrlError::invalid_ipv6);

    if (at(p) == ':') {
        if (at(p + 1) != ':') return fail;
        p += 2;
        // The "::" takes up one piece itself, which stays zero, so it stands for at least one zero
        // piece.
        compress = ++piece;
    }
    while (at(p) != kEof) {
        if (piece == 8) return fail;
        if (at(p) == ':') {
            // A second "::" would leave the length of each gap undecided.
            if (compress != -1) return fail;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && is_ascii_hex(at(p))) {
            value = value * 16 + hex_value(at(p));
            ++p;
            ++length;
        }
        // The digits just read were the first decimal part of an embedded IPv4 address, not a hex
        // piece, so the position goes back over them and they are read again in base 10.
        if (at(p) == '.') {
            if (length == 0) return fail;
            p -= length;
            // The four decimal parts fill two pieces, so at most six may come before them.
            if (piece > 6) return fail;
            int numbers_seen = 0;
            while (at(p) != kEof) {
                int v4 = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return fail;
                }
                if (!is_ascii_digit(at(p))) return fail;
                while (is_ascii_digit(at(p))) {
                    const int number = at(p) - '0';
                    if (v4 == -1)
                        v4 = number;
                    else if (v4 == 0)
                        return fail;  // no leading zeros
                    else
                        v4 = v4 * 10 + number;
                    if (v4 > 255) return fail;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + v4);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return fail;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon must be followed by something. A trailing "::" gets past this test at
            // its first colon, and the second is taken at the top of the loop.
            if (at(p) == kEof) return fail;
        } else if (at(p) != kEof) {
            return fail;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress != -1) {
        // Moves the pieces read after the "::" to the end, last one first, swapping zeros into
        // their places. For "::1", compress is 1 and piece is 2, so there is one swap: address[1]
        // and address[7] change places.
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return fail;
    }
    return address;
}

// One dotted part of an IPv4 address: decimal, "0x" hex or "0" octal. Values are capped just above
// 2^32 so that huge parts still compare as too large.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
    // An empty part is an error, so "1..2" isn't an address. A bare "0x" differs: it has no digits
    // left after its prefix and counts as 0.
    if (in.empty()) return std::nullopt;
    int radix = 10;
    if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
        in.remove_prefix(2);
        radix = 16;
    } else if (in.size() >= 2 && in[0] == '0') {
        in.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char ch : in) {
        int d;
        if (radix == 16 && is_ascii_hex(ch))
            d = hex_value(ch);
        else if (is_ascii_digit(ch) && ch - '0' < radix)
            d = ch - '0';
        else
            return std::nullopt;
        value = value * radix + d;
        // Capping after each digit also keeps the multiplication from overflowing: 2^33 * 16 + 15
        // still fits easily in 64 bits.
        if (value > (std::uint64_t{1} << 33)) value = std::uint64_t{1} << 33;
    }
    return value;
}

// Decides whether a host must be an IPv4 address, looking at the last part alone, with one
// trailing dot ignored. Once this says yes, a failure in parse_ipv4 rejects the host instead of
// falling back to a domain name.
bool ends_in_a_number(std::string_view s) {
    auto parts = split_on(s, '.');
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    // All-digit parts are caught before the number parser sees them, because "09" isn't valid
    // octal. It still counts as a number here, so "a.09" is refused as an address and not accepted
    // as a name.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return parse_ipv4_number(last).has_value();
}

// Accepts one to four parts, each decimal, octal or hex, where the last part fills all the bytes
// the others leave.
std::expected<std::uint32_t, UrlError> parse_ipv4(std::string_view s) {
    auto parts = split_on(s, '.');
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::unexpected(UrlError::invalid_ipv4);
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::unexpected(UrlError::invalid_ipv4);
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::unexpected(UrlError::invalid_ipv4);
    // With n parts the last one has 5 - n bytes: below 2^32 for one part, 2^24 for two and 256 for
    // four.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
        return std::unexpected(UrlError::invalid_ipv4);
    std::uint64_t ipv4 = numbers.back();
    // Earlier parts go into the top bytes in order. "0x7f.1" gives 1 + (127 << 24), which is
    // 127.0.0.1.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(ipv4);
}

// Takes a decoded UTF-8 name and returns its ASCII form in lower case. ASCII names that contain an
// "xn--" label also go to libidn2, so that the encoded label is checked as well.
std::expected<std::string, UrlError> domain_to_ascii(const std::string& domain) {
    bool ascii = true;
    for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    bool has_alabel = false;
    for (auto label : split_on(domain, '.')) has_alabel = has_alabel || (label.size() >= 4 && ascii_iequals(label.substr(0, 4), "xn--"));
    std::string result;
    if (ascii && !has_alabel) {
        // For plain ASCII names UTS #46 (with the URL Standard's options) only lower-cases.
        result = ascii_lowercase(domain);
    } else {
        // libidn2 does UTS #46 non-transitional mapping, then also applies IDNA2008's validity
        // rules and DNS length limits. So it refuses a few names that browsers accept: symbols and
        // emoji, labels with "--" in positions 3-4 or a hyphen at either end, labels over 63 bytes.
        char* out = nullptr;
        const int rc = idn2_to_ascii_8z(domain.c_str(), &out, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
        if (rc != IDN2_OK) return std::unexpected(UrlError::invalid_domain);
        // The text is copied before it is released, as libidn2 allocated it and its own idn2_free
        // must release it.
        result = out;
        idn2_free(out);
    }
    if (result.empty()) return std::unexpected(UrlError::invalid_domain);
    // The check is made on the result because percent-decoding may have brought in a delimiter:
    // "a%2Fb" arrives here as "a/b" and must not become a host that reads differently once written
    // out.
    for (char c : result)
        if (is_forbidden_domain(static_cast<unsigned char>(c))) return std::unexpected(UrlError::invalid_host_char);
    return result;
}

// The caller sets `is_opaque` for schemes that aren't special. Brackets are tested first, so an
// IPv6 address is recognized under any scheme.
std::expected<Host, UrlError> parse_host(std::string_view in, bool is_opaque) {
    if (!in.empty() && in.front() == '[') {
        if (in.back() != ']' || in.size() < 2) return std::unexpected(UrlError::invalid_ipv6);
        auto a = parse_ipv6(in.substr(1, in.size() - 2));
        if (!a) return std::unexpected(a.error());
        return Host{HostKind::ipv6, serialize_ipv6(*a)};
    }
    if (is_opaque) {
        for (char c : in)
            if (is_forbidden_host(static_cast<unsigned char>(c))) return std::unexpected(UrlError::invalid_host_char);
        return Host{in.empty() ? HostKind::empty : HostKind::opaque, percent_encode(in, PercentEncodeSet::c0_control)};
    }
    // Decoding comes before every other step, so "ex%61mple.com" and "example.com" give the same
    // host, and an address written with escapes is still recognized as a number.
    const std::string domain = decode_utf8_lossy(percent_decode(in));
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return std::unexpected(ascii.error());
    if (ends_in_a_number(*ascii)) {
        auto v4 = parse_ipv4(*ascii);
        if (!v4) return std::unexpected(v4.error());
        return Host{HostKind::ipv4, serialize_ipv4(*v4)};
    }
    return Host{HostKind::domain, std::move(*ascii)};
}

// ---- the basic URL parser ---------------------------------------------------------------------

enum class State {
    scheme_start, scheme, no_scheme, special_relative_or_authority, path_or_authority, relative,
    relative_slash, special_authority_slashes, special_authority_ignore_slashes, authority, host,
    hostname, port, file, file_slash, file_host, path_start, path, opaque_path, query, fragment,
};

// Good for one run, as the buffer and flags aren't reset. It holds a reference to the Url and a
// pointer to the base, so both must outlive it. The base may be null. On an error the Url is left
// partly filled. With an override it starts in that state and changes one component of an existing
// Url.
class Parser {
public:
    Parser(std::string input, Url& url, const Url* base, std::optional<State> override)
        : in_(std::move(input)), url_(url), base_(base), override_(override) {}

    // Runs the state machine. Returns an error, or nothing on success (also for an override that
    // stops early).
    std::optional<UrlError> run() {
        // The loop adds 1 to p_ after every step, so a state that does --p_ hands the same
        // character to the next state. The end of input is dispatched like a character, and again
        // if a state steps back from it; the loop stops once a step leaves p_ at the end. A state
        // that steps back must therefore also change state, or the loop wouldn't finish.
        State state = override_ ? *override_ : State::scheme_start;
        const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(in_.size());
        for (p_ = 0;; ++p_) {
            const int c = p_ < n ? static_cast<unsigned char>(in_[p_]) : kEof;
            Step step = dispatch(state, c);
            if (step.error) return step.error;
            if (step.done) return std::nullopt;
            if (p_ >= n) break;
        }
        return std::nullopt;
    }

private:
    // An empty Step means carry on. An error ends the run with that error, and `done` ends it
    // early with success.
    struct Step {
        std::optional<UrlError> error;
        bool done = false;
    };

    std::string_view remaining() const {
        const auto next = static_cast<std::size_t>(p_ + 1);
        return next <= in_.size() ? std::string_view(in_).substr(next) : std::string_view{};
    }
    std::string_view rest_from_pointer() const {
        const auto at = static_cast<std::size_t>(p_);
        return at <= in_.size() ? std::string_view(in_).substr(at) : std::string_view{};
    }
    bool special() const { return is_special_scheme(url_.scheme); }

    // Removes the last segment, except that a drive letter standing alone in a file URL stays:
    // ".." from "C:" remains at "C:". An empty path is left as it is.
    void shorten_path() {
        auto& path = url_.path;
        if (url_.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
        if (!path.empty()) path.pop_back();
    }

    void copy_authority_from_base() {
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.host_kind = base_->host_kind;
        url_.port = base_->port;
    }

    // Handles one character and may change `state`, p_, buffer_ and the Url. States that use base_
    // without testing it are reached only by way of a test that it is set.
    Step dispatch(State& state, int c) {
        switch (state) {
            case State::scheme_start:
                if (is_ascii_alpha(c)) {
                    buffer_ += ascii_lower(static_cast<char>(c));
                    state = State::scheme;
                } else {
                    state = State::no_scheme;
                    --p_;
                }
                return {};

            case State::scheme:
                if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer_ += ascii_lower(static_cast<char>(c));
                } else if (c == ':') {
                    url_.scheme = std::move(buffer_);
                    buffer_.clear();
                    if (url_.scheme == "file") {
                        state = State::file;
                    } else if (special() && base_ && base_->scheme == url_.scheme) {
                        state = State::special_relative_or_authority;
                    } else if (special()) {
                        state = State::special_authority_slashes;
                    } else if (remaining().starts_with('/')) {
                        // The first slash is skipped here, so the next state sees what follows it:
                        // a second slash starts an authority, and anything else starts a path.
                        state = State::path_or_authority;
                        ++p_;
                    } else {
                        url_.opaque_path = "";
                        state = State::opaque_path;
                    }
                } else {
                    // What was collected isn't a scheme, so the whole input is read again as a
                    // relative reference. Setting p_ to -1 makes the loop's increment land on 0.
                    // "docs/page" gets here at its slash.
                    buffer_.clear();
                    state = State::no_scheme;
                    p_ = -1;
                }
                return {};

            case State::no_scheme:
                // A base with an opaque path has no segments to resolve against, so a fragment
                // alone can be applied to it.
                if (!base_ || (base_->opaque_path && c != '#')) return {UrlError::missing_scheme};
                if (base_->opaque_path && c == '#') {
                    url_.scheme = base_->scheme;
                    url_.opaque_path = base_->opaque_path;
                    url_.query = base_->query;
                    url_.fragment = "";
                    state = State::fragment;
                } else if (base_->scheme != "file") {
                    state = State::relative;
                    --p_;
                } else {
                    state = State::file;
                    --p_;
                }
                return {};

            case State::special_relative_or_authority:
                if (c == '/' && remaining().starts_with('/')) {
                    state = State::special_authority_ignore_slashes;
                    ++p_;
                } else {
                    state = State::relative;
                    --p_;
                }
                return {};

            case State::path_or_authority:
                if (c == '/') {
                    state = State::authority;
                } else {
                    state = State::path;
                    --p_;
                }
                return {};

            case State::relative:
                // The scheme has to be copied first, because special() in the next test reads it
                // from the Url being built.
                url_.scheme = base_->scheme;
                if (c == '/' || (special() && c == '\\')) {
                    state = State::relative_slash;
                } else {
                    copy_authority_from_base();
                    url_.path = base_->path;
                    // The base's query is kept if the input is empty or starts with "#", and is
                    // dropped as soon as a new path starts. The base's fragment isn't copied, so
                    // an empty reference gives the base without its fragment.
                    url_.query = base_->query;
                    if (c == '?') {
                        url_.query = "";
                        state = State::query;
                    } else if (c == '#') {
                        url_.fragment = "";
                        state = State::fragment;
                    } else if (c != kEof) {
                        url_.query.reset();
                        shorten_path();
                        state = State::path;
                        --p_;
                    }
                }
                return {};

            case State::relative_slash:
                if (special() && (c == '/' || c == '\\')) {
                    state = State::special_authority_ignore_slashes;
                } else if (c == '/') {
                    state = State::authority;
                } else {
                    // One leading slash keeps the base's authority but not its path, so the new
                    // path starts from the root.
                    copy_authority_from_base();
                    state = State::path;
                    --p_;
                }
                return {};

            case State::special_authority_slashes:
                state = State::special_authority_ignore_slashes;
                if (c == '/' && remaining().starts_with('/'))
                    ++p_;
                else
                    --p_;
                return {};

            case State::special_authority_ignore_slashes:
                if (c != '/' && c != '\\') {
                    state = State::authority;
                    --p_;
                }
                return {};

            case State::authority:
                if (c == '@') {
                    // An earlier "@" turned out to belong to the credentials, so it is put back in
                    // escaped form. "a@b@c" first gives the username "a", then adds "%40b",
                    // leaving "c" as the host. The userinfo set leaves "%" alone, so the "%40"
                    // isn't escaped a second time.
                    if (at_sign_seen_) buffer_ = "%40" + buffer_;
                    at_sign_seen_ = true;
                    for (char ch : buffer_) {
                        // The first colon separates the username from the password; later ones
                        // belong to the password and are escaped. The flag is a member because the
                        // credentials can arrive in several pieces.
                        if (ch == ':' && !password_token_seen_) {
                            password_token_seen_ = true;
                            continue;
                        }
                        append_encoded(password_token_seen_ ? url_.password : url_.username,
                                       static_cast<unsigned char>(ch), PercentEncodeSet::userinfo);
                    }
                    buffer_.clear();
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                    if (at_sign_seen_ && buffer_.empty()) return {UrlError::host_missing};
                    // What was collected since the last "@" is the host and perhaps a port, so p_
                    // goes back to just before its first byte and the host state reads it again.
                    // The extra 1 offsets the loop's increment.
                    p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
                    buffer_.clear();
                    state = State::host;
                } else {
                    buffer_ += static_cast<char>(c);
                }
                return {};

            case State::host:
            case State::hostname:
                // File URLs have host rules of their own, such as dropping "localhost", so an
                // override is passed on to file_host.
                if (override_ && url_.scheme == "file") {
                    --p_;
                    state = State::file_host;
                } else if (c == ':' && !inside_brackets_) {
                    if (buffer_.empty()) return {UrlError::host_missing};
                    // The hostname setter takes no port: the URL stays unchanged.
                    if (override_ == State::hostname) return {UrlError::invalid_host_char};
                    if (auto e = set_host_from_buffer()) return {e};
                    state = State::port;
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                    --p_;
                    if (special() && buffer_.empty()) return {UrlError::host_missing};
                    // A setter may not empty the host while a username, password or port still
                    // depends on it.
                    if (override_ && buffer_.empty() && (url_.has_credentials() || url_.port))
                        return {UrlError::host_missing};
                    if (auto e = set_host_from_buffer()) return {e};
                    state = State::path_start;
                    if (override_) return {std::nullopt, true};
                } else {
                    if (c == '[') inside_brackets_ = true;
                    if (c == ']') inside_brackets_ = false;
                    buffer_ += static_cast<char>(c);
                }
                return {};

            case State::port:
                if (is_ascii_digit(c)) {
                    buffer_ += static_cast<char>(c);
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') || override_) {
                    if (!buffer_.empty()) {
                        std::uint32_t port = 0;
                        for (char d : buffer_) {
                            port = port * 10 + static_cast<std::uint32_t>(d - '0');
                            // Testing after every digit keeps the number small, so a long run of
                            // digits can't overflow, while leading zeros do no harm: "00080" is
                            // 80.
                            if (port > 65535) return {UrlError::invalid_port};
                        }
                        const auto def = default_port(url_.scheme);
                        if (def && *def == port)
                            url_.port.reset();
                        else
                            url_.port = static_cast<std::uint16_t>(port);
                        buffer_.clear();
                    }
                    if (override_) return {std::nullopt, true};
                    state = State::path_start;
                    --p_;
                } else {
                    return {UrlError::invalid_port};
                }
                return {};

            case State::file:
                url_.scheme = "file";
                url_.host = "";
                url_.host_kind = HostKind::empty;
                if (c == '/' || c == '\\') {
                    state = State::file_slash;
                } else if (base_ && base_->scheme == "file") {
                    url_.host = base_->host;
                    url_.host_kind = base_->host_kind;
                    url_.path = base_->path;
                    url_.query = base_->query;
                    if (c == '?') {
                        url_.query = "";
                        state = State::query;
                    } else if (c == '#') {
                        url_.fragment = "";
                        state = State::fragment;
                    } else if (c != kEof) {
                        url_.query.reset();
                        if (!starts_with_windows_drive_letter(rest_from_pointer()))
                            shorten_path();
                        else
                            url_.path.clear();
                        state = State::path;
                        --p_;
                    }
                } else {
                    state = State::path;
                    --p_;
                }
                return {};

            case State::file_slash:
                if (c == '/' || c == '\\') {
                    state = State::file_host;
                } else {
                    if (base_ && base_->scheme == "file") {
                        url_.host = base_->host;
                        url_.host_kind = base_->host_kind;
                        if (!starts_with_windows_drive_letter(rest_from_pointer()) && !base_->path.empty() &&
                            is_normalized_windows_drive_letter(base_->path[0]))
                            url_.path.push_back(base_->path[0]);
                    }
                    state = State::path;
                    --p_;
                }
                return {};

            case State::file_host:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p_;
                    if (!override_ && is_windows_drive_letter(buffer_)) {
                        state = State::path;  // the buffer is kept and becomes the first segment
                    } else if (buffer_.empty()) {
                        url_.host = "";
                        url_.host_kind = HostKind::empty;
                        if (override_) return {std::nullopt, true};
                        state = State::path_start;
                    } else {
                        auto host = parse_host(buffer_, !special());
                        if (!host) return {host.error()};
                        if (host->text == "localhost") *host = Host{};
                        url_.host = std::move(host->text);
                        url_.host_kind = host->kind;
                        if (override_) return {std::nullopt, true};
                        buffer_.clear();
                        state = State::path_start;
                    }
                } else {
                    buffer_ += static_cast<char>(c);
                }
                return {};

            case State::path_start:
                if (special()) {
                    state = State::path;
                    if (c != '/' && c != '\\') --p_;
                } else if (!override_ && c == '?') {
                    url_.query = "";
                    state = State::query;
                } else if (!override_ && c == '#') {
                    url_.fragment = "";
                    state = State::fragment;
                } else if (c != kEof) {
                    state = State::path;
                    if (c != '/') --p_;
                } else if (override_ && !url_.host) {
                    url_.path.emplace_back();
                }
                return {};

            case State::path:
                if (c == kEof || c == '/' || (special() && c == '\\') || (!override_ && (c == '?' || c == '#'))) {
                    const bool slash = c == '/' || (special() && c == '\\');
                    // Dot segments are resolved as they are read. When one ends the path, an empty
                    // segment is added to keep the trailing slash: "/a/b/.." removes "b", adds ""
                    // and gives "/a/".
                    if (is_double_dot(buffer_)) {
                        shorten_path();
                        if (!slash) url_.path.emplace_back();
                    } else if (is_single_dot(buffer_) && !slash) {
                        url_.path.emplace_back();
                    } else if (!is_single_dot(buffer_)) {
                        // The bar is replaced only in the first segment of a file URL; elsewhere
                        // "C|" is an ordinary name.
                        if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_))
                            buffer_[1] = ':';
                        url_.path.push_back(std::move(buffer_));
                    }
                    buffer_.clear();
                    if (c == '?') {
                        url_.query = "";
                        state = State::query;
                    } else if (c == '#') {
                        url_.fragment = "";
                        state = State::fragment;
                    }
                } else {
                    append_encoded(buffer_, static_cast<unsigned char>(c), PercentEncodeSet::path);
                }
                return {};

            case State::opaque_path:
                if (c == '?') {
                    url_.query = "";
                    state = State::query;
                } else if (c == '#') {
                    url_.fragment = "";
                    state = State::fragment;
                } else if (c != kEof) {
                    append_encoded(*url_.opaque_path, static_cast<unsigned char>(c), PercentEncodeSet::c0_control);
                }
                return {};

            case State::query:
                // The query is collected raw and encoded when it ends. States that lead here set
                // url_.query to an empty string first, since it is dereferenced below; the
                // fragment state relies on the same for url_.fragment.
                if ((!override_ && c == '#') || c == kEof) {
                    // Special schemes also escape the single quote.
                    const auto set = special() ? PercentEncodeSet::special_query : PercentEncodeSet::query;
                    for (char ch : buffer_) append_encoded(*url_.query, static_cast<unsigned char>(ch), set);
                    buffer_.clear();
                    if (c == '#') {
                        url_.fragment = "";
                        state = State::fragment;
                    }
                } else {
                    buffer_ += static_cast<char>(c);
                }
                return {};

            case State::fragment:
                if (c != kEof)
                    append_encoded(*url_.fragment, static_cast<unsigned char>(c), PercentEncodeSet::fragment);
                return {};
        }
        return {};
    }

    // Returns an error or nothing, and on an error leaves the host and its kind as they were. It
    // must run while buffer_ still holds the raw host text, which it clears on success.
    std::optional<UrlError> set_host_from_buffer() {
        auto host = parse_host(buffer_, !special());
        if (!host) return host.error();
        url_.host = std::move(host->text);
        url_.host_kind = host->kind;
        buffer_.clear();
        return std::nullopt;
    }

    std::string in_;
    Url& url_;
    const Url* base_;
    std::optional<State> override_;
    // Signed, because stepping back from the first character, or restarting, leaves it at -1 until
    // the loop increments it.
    std::ptrdiff_t p_ = 0;
    // Text of the component being read. It must be empty when the next component starts, except
    // where file_host hands a drive letter on to the path state.
    std::string buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
};

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Removes these characters wherever they stand, so a scheme or host broken across lines is read as
// if it were joined.
std::string remove_tab_and_newline(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

}  // namespace

std::string_view describe(UrlError error) {
    switch (error) {
        case UrlError::missing_scheme: return "relative URL without a base";
        case UrlError::host_missing: return "empty host";
        case UrlError::invalid_port: return "invalid port number";
        case UrlError::invalid_domain: return "invalid international domain name";
        case UrlError::invalid_host_char: return "invalid domain character";
        case UrlError::invalid_ipv4: return "invalid IPv4 address";
        case UrlError::invalid_ipv6: return "invalid IPv6 address";
    }
    // Reached only by a value outside the enumerators; there is no default case, so that compilers
    // can warn about an enumerator left out above.
    return "invalid URL";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    // Other schemes, "file" among them, have no default, so the parser keeps any port given for
    // them.
    return std::nullopt;
}

std::string percent_encode(std::string_view text, PercentEncodeSet set) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) append_encoded(out, static_cast<unsigned char>(c), set);
    return out;
}

// A "%" without two hex digits after it is copied as it is: "100%" stays "100%". The result is raw
// bytes and may not be valid UTF-8, which is why callers here pass it through decode_utf8_lossy.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) && is_ascii_hex(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string form_urlencoded_serialize(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // The text so far is a sufficient test for a first pair, because even an empty name and
        // value leave an "=" behind.
        if (!out.empty()) out += '&';
        out += percent_encode(name, PercentEncodeSet::form_urlencoded);
        out += '=';
        out += percent_encode(value, PercentEncodeSet::form_urlencoded);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> form_urlencoded_parse(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const auto decode = [](std::string_view s) {
        // Plus signs become spaces before the escapes are decoded. In the other order, "%2B" would
        // turn into "+" and then be lost as a space.
        std::string plus(s);
        for (char& c : plus)
            if (c == '+') c = ' ';
        return decode_utf8_lossy(percent_decode(plus));
    };
    std::size_t start = 0;
    // Equality is allowed so that an empty query or a trailing "&" ends on an empty piece, which
    // is skipped. The last piece sets `start` to size + 1 and so ends the loop.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view piece = query.substr(start, end - start);
        if (!piece.empty()) {
            const std::size_t eq = piece.find('=');
            const std::string_view name = piece.substr(0, eq);
            // Splits at the first "=", so "a=b=c" gives the value "b=c", and a piece without one
            // gives a name with an empty value.
            const std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
            pairs.emplace_back(decode(name), decode(value));
        }
        start = end + 1;
    }
    return pairs;
}

// The base may be null, and then a relative reference fails with missing_scheme. Spaces and
// control characters are trimmed at the ends only; inner spaces stay and are escaped or refused by
// the component they fall in.
std::expected<Url, UrlError> parse_url(std::string_view input, const Url* base) {
    std::size_t begin = 0, end = input.size();
    while (begin < end && is_c0_or_space(input[begin])) ++begin;
    while (end > begin && is_c0_or_space(input[end - 1])) --end;
    std::string cleaned = decode_utf8_lossy(remove_tab_and_newline(input.substr(begin, end - begin)));
    Url url;
    Parser parser(std::move(cleaned), url, base, std::nullopt);
    if (auto error = parser.run()) return std::unexpected(*error);
    return url;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

// Each segment brings its own leading slash, so a single empty segment gives "/" and a final empty
// one gives a trailing slash. An opaque path is returned as stored, without a slash.
std::string Url::pathname() const {
    if (opaque_path) return *opaque_path;
    std::string out;
    for (const auto& segment : path) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string Url::href() const {
    std::string out = scheme + ":";
    // Tests that a host is present, not that it has text, because an empty host still needs its
    // "//".
    if (host) {
        out += "//";
        if (has_credentials()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += '@';
        }
        out += *host;
        if (port) out += fmt::format(":{}", *port);
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        // Without a host, a path whose first segment is empty would start with "//" and be read
        // back as an authority. The "/." prevents this and vanishes as a dot segment on the next
        // parse: the segments "" and "p" give "foo:/.//p".
        out += "/.";
    }
    out += pathname();
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

// The port is copied as stored, so a default port is absent here too. Other schemes, "file"
// included, get a default-constructed Origin.
Origin Url::origin() const {
    if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp")
        return Origin{false, scheme, host.value_or(""), port};
    return Origin{};
}

bool Url::set_hostname(std::string_view text) {
    if (opaque_path) return false;
    // The parser works on a copy, so a refused host leaves this URL unchanged. Text from the first
    // "/", "?" or "#" onwards is ignored, as the run stops there, while a port is refused.
    Url copy = *this;
    Parser parser(remove_tab_and_newline(decode_utf8_lossy(text)), copy, nullptr, State::hostname);
    if (parser.run()) return false;
    *this = std::move(copy);
    return true;
}

std::string Origin::serialize() const {
    if (opaque) return "null";
    std::string out = scheme + "://" + host;
    if (port) out += fmt::format(":{}", *port);
    return out;
}

bool same_origin(const Origin& a, const Origin& b) {
    // An opaque origin matches nothing, not even itself, so two of them differ although both
    // serialize as "null".
    return !a.opaque && !b.opaque && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace orvane
