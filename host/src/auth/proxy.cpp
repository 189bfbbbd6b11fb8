/*
 * Forwards a page's API calls to the web service with the session's token, but only for method and
 * path pairs on a fixed allow-list. garage_command reads the arguments and hands them to
 * proxy_request, which checks the path, then the token, sends the request and wraps status and
 * body for the page. proxy_path_allowed does the check by pure string matching on the path as
 * given, with no decoding or normalising. The small matchers work on views that take_until
 * shortens piece by piece.
 */
#include "auth/proxy.hpp"

#include <array>
#include <cstdint>

#include "core/json_reader.hpp"
#include "core/json_writer.hpp"

namespace orvane {

namespace {

// ---- the allow-list ----------------------------------------------------------------------------

enum MethodBit : std::uint8_t { kGet = 1, kPost = 2, kPut = 4, kPatch = 8, kDelete = 16 };

// Each method is one bit, so a rule can name several and a single & tests them. Zero matches no
// rule, which is how "get" or "HEAD" is refused.
std::uint8_t method_bit(std::string_view method) {
    if (method == "GET") return kGet;
    if (method == "POST") return kPost;
    if (method == "PUT") return kPut;
    if (method == "PATCH") return kPatch;
    if (method == "DELETE") return kDelete;
    return 0;  // lower case and every other method
}

// The check runs in three stages and the first stage that decides wins:
//   fixed     the whole path equals `path` (so no query);
//   prefixed  a path that begins with `path` must have the rest in the form `form`, or it is
//             refused without trying the routes;
//   route     the path's segments (after its leading "/", before any "?") match `path`, and its
//             query meets `query`.
// Forms and routes are "/"-separated segment patterns. A segment pattern lists alternatives
// separated by "|"; an alternative is a literal, or a literal followed by one placeholder:
// "{id}" (is_id_segment) or "{word}" (1 to 40 ASCII letters or digits).
enum class Stage : std::uint8_t { fixed, prefixed, route };
enum class Query : std::uint8_t {
    none,      // no query
    general,   // no query, or a valid one whose text does not hold "steamId"
    steam_id,  // exactly "steamId=" and 1 to 20 digits
};

struct AllowRule {
    Stage stage;
    std::uint8_t methods;
    std::string_view path;
    std::string_view form = {};
    Query query = Query::none;
};

// Order inside a stage matters only for prefixed rules, where the first one matching both method
// and prefix gives the final answer. Two prefixed rules with the same path must therefore not
// share a method, or the later one would never be reached. Route paths have no leading "/", unlike
// the other two kinds.
constexpr std::array kAllowList{
    // Fixed paths.
    AllowRule{Stage::fixed, kGet | kPost, "/api/skins"},
    AllowRule{Stage::fixed, kGet, "/api/garage"},
    AllowRule{Stage::fixed, kGet | kPut, "/api/me/card"},
    AllowRule{Stage::fixed, kGet, "/api/friends"},
    AllowRule{Stage::fixed, kGet, "/api/me/notifications"},
    AllowRule{Stage::fixed, kPut, "/api/me/route"},
    AllowRule{Stage::fixed, kPost, "/api/player/slay"},
    AllowRule{Stage::fixed, kPost, "/api/player/skin"},
    AllowRule{Stage::fixed, kPost, "/api/garage/store"},
    AllowRule{Stage::fixed, kPost, "/api/garage/cancel"},
    AllowRule{Stage::fixed, kPost, "/api/me/card/share"},
    AllowRule{Stage::fixed, kPost, "/api/player/unstuck"},
    AllowRule{Stage::fixed, kPost, "/api/me/card/friend"},
    AllowRule{Stage::fixed, kPost, "/api/me/notifications/read"},
    // Prefixed paths.
    AllowRule{Stage::prefixed, kGet, "/api/skins?", "species={word}"},
    AllowRule{Stage::prefixed, kPost, "/api/friends/", "{id}/accept|decline"},
    AllowRule{Stage::prefixed, kPost, "/api/garage/", "retrieve/{id}"},
    AllowRule{Stage::prefixed, kPatch | kDelete, "/api/garage/", "{id}"},
    AllowRule{Stage::prefixed, kPatch | kDelete, "/api/skins/", "{id}"},
    AllowRule{Stage::prefixed, kDelete, "/api/friends/", "{id}"},
    // General routes.
    AllowRule{Stage::route, kGet, "api/clans", {}, Query::general},
    AllowRule{Stage::route, kPost, "api/clans"},
    AllowRule{Stage::route, kGet | kPatch | kDelete, "api/clans/{id}"},
    AllowRule{Stage::route, kGet, "api/me/clan"},
    AllowRule{Stage::route, kGet, "api/me/level"},
    AllowRule{Stage::route, kGet | kPut, "api/me/settings"},
    AllowRule{Stage::route, kGet | kPost, "api/economy/quests"},
    AllowRule{Stage::route, kGet, "api/clans/{id}/card", {}, Query::steam_id},
    AllowRule{Stage::route, kGet, "api/clans/{id}/ledger", {}, Query::general},
    AllowRule{Stage::route, kPost, "api/clan-requests/{id}/approve|reject"},
    AllowRule{Stage::route, kPost, "api/clan-invites/{id}/accept|decline"},
    AllowRule{Stage::route, kPost, "api/clans/{id}/join|kick|role|leave|invite|deposit|upgrade|transfer"},
};

// Counts the text after the "?", with all its pairs together.
constexpr std::size_t kMaxQueryBytes = 120;

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <class Pred>
bool all_of(std::string_view s, Pred pred) {
    // Empty text passes, so callers that need at least one character test for that themselves.
    for (char c : s) {
        if (!pred(c)) return false;
    }
    return true;
}

// Cuts `text` at its first `sep`: the part before it; `text` keeps the rest (empty, and `more`
// false, when there was no separator).
std::string_view take_until(std::string_view& text, char sep, bool& more) {
    auto at = text.find(sep);
    // When nothing is found `at` is npos, and substr then takes the whole text. An empty last
    // piece is still reported: "a/" gives "a" with `more` true, then "" with `more` false.
    std::string_view head = text.substr(0, at);
    more = at != std::string_view::npos;
    text = more ? text.substr(at + 1) : std::string_view();
    return head;
}

// Tries the alternatives from left to right, and one match is enough. For "accept|decline" the
// segment "decline" fails the first and equals the second. For "species={word}" the literal
// "species=" is cut off and the rest must be a word.
bool segment_matches(std::string_view pattern, std::string_view segment) {
    bool more = true;
    while (more) {
        std::string_view alt = take_until(pattern, '|', more);
        auto brace = alt.find('{');
        if (brace == std::string_view::npos) {
            if (alt == segment) return true;
            continue;
        }
        std::string_view literal = alt.substr(0, brace);
        std::string_view placeholder = alt.substr(brace);
        if (!segment.starts_with(literal)) continue;
        std::string_view value = segment.substr(literal.size());
        // A placeholder that is neither of these two matches nothing, so a misspelt one in the
        // table refuses its path.
        if (placeholder == "{id}" && is_id_segment(value)) return true;
        if (placeholder == "{word}" && !value.empty() && value.size() <= 40 && all_of(value, is_alnum)) return true;
    }
    return false;
}

// Every segment of `text` matches its pattern, and there are as many of each; empty segments
// count.
bool segments_match(std::string_view patterns, std::string_view text) {
    // Both texts are cut in step. "{id}/accept|decline" against "42/accept" matches twice and both
    // run out together. "api/clans" against "api/clans/7" matches twice but leaves a segment over,
    // so the flags differ and it is refused.
    bool more_patterns = true;
    bool more_text = true;
    while (more_patterns && more_text) {
        std::string_view pattern = take_until(patterns, '/', more_patterns);
        std::string_view segment = take_until(text, '/', more_text);
        if (!segment_matches(pattern, segment)) return false;
    }
    return more_patterns == more_text;
}

// The keys "q" and "page" may have an empty value. Their characters are checked as written, so "%"
// passes without its escape being decoded. A key other than these and "steamId" makes the whole
// query invalid.
bool query_value_ok(std::string_view key, std::string_view value) {
    if (key == "q" || key == "page") {
        return all_of(value, [](char c) {
            return is_alnum(c) || c == '%' || c == '+' || c == '-' || c == '_' || c == '.' || c == '~';
        });
    }
    if (key == "steamId") return !value.empty() && value.size() <= 20 && all_of(value, is_digit);
    return false;
}

// Each piece between "&" signs needs a "=". "q=rex&page=2" passes, while "q=rex&" fails on its
// empty last piece.
bool query_valid(std::string_view query) {
    if (query.size() > kMaxQueryBytes) return false;
    bool more = true;
    while (more) {
        std::string_view piece = take_until(query, '&', more);
        auto eq = piece.find('=');
        if (eq == std::string_view::npos) return false;
        if (!query_value_ok(piece.substr(0, eq), piece.substr(eq + 1))) return false;
    }
    return true;
}

// Expects a query that query_valid has accepted, and adds only what the single rule demands. That
// is why steam_id does not count digits here.
bool query_meets(Query rule, bool has_query, std::string_view query) {
    switch (rule) {
        case Query::none: return !has_query;
        // The text is searched as a whole, not by key, so "q=steamId" is refused just like
        // "steamId=7".
        case Query::general: return !has_query || !contains_text("steamId", query);
        case Query::steam_id:
            return has_query && query.starts_with("steamId=") && query.find('&') == std::string_view::npos;
    }
    return false;
}

}  // namespace

bool is_id_segment(std::string_view text) {
    // Dots, slashes and percent signs are outside the set, so neither ".." nor an escaped
    // character can stand where a rule has {id}.
    return !text.empty() && text.size() <= 64 && all_of(text, [](char c) { return is_alnum(c) || c == '-' || c == '_'; });
}

// Note the order of arguments: the text to look for comes first. A needle at least as long as the
// haystack can only match by being equal to it.
bool contains_text(std::string_view needle, std::string_view haystack) {
    if (needle.size() >= haystack.size()) return needle == haystack;
    return haystack.find(needle) != std::string_view::npos;
}

bool proxy_path_allowed(std::string_view method, std::string_view path) {
    const std::uint8_t bit = method_bit(method);
    if (bit == 0) return false;
    // Exactly one leading "/": the path is appended to the API base as it stands.
    if (!path.starts_with('/') || path.starts_with("//")) return false;

    // Fixed paths must come first: POST "/api/garage/store" is allowed here, but the prefixed rule
    // for "/api/garage/" would refuse it, as "store" is not "retrieve/{id}".
    for (const AllowRule& rule : kAllowList) {
        if (rule.stage == Stage::fixed && (rule.methods & bit) && path == rule.path) return true;
    }
    for (const AllowRule& rule : kAllowList) {
        // Returns even on a mismatch, so a path under a prefix cannot be let in by a later route.
        if (rule.stage == Stage::prefixed && (rule.methods & bit) && path.starts_with(rule.path))
            return segments_match(rule.form, path.substr(rule.path.size()));
    }

    std::string_view route = path.substr(1);
    bool has_question = false;
    // take_until shortens its argument, so `query` begins as the whole route and ends as the part
    // after "?", while `route` gets the part before it.
    std::string_view query = route;
    route = take_until(query, '?', has_question);
    // A lone "?" at the end counts as no query, so "/api/me/level?" is judged like
    // "/api/me/level".
    const bool has_query = has_question && !query.empty();
    if (has_query && !query_valid(query)) return false;
    // A rule that does not fit is passed over here and the next is tried. For GET
    // "/api/clans?q=rex" the rule "api/clans" matches both the segments and the general query.
    for (const AllowRule& rule : kAllowList) {
        if (rule.stage == Stage::route && (rule.methods & bit) && segments_match(rule.path, route) &&
            query_meets(rule.query, has_query, query))
            return true;
    }
    return false;
}

// ---- sending ------------------------------------------------------------------------------------

std::string proxy_reply_json(const ProxyReply& reply) {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("status");
    w.integer(reply.status);
    w.key("body");
    w.value(reply.body);
    w.end_object();
    return out;
}

std::expected<json::Value, json::Error> read_json_body(const HttpResponse& reply, const json::ReadOptions& options) {
    return json::parse(reply.body, options);
}

// Method, path and body are taken by value, so they stay alive in the coroutine while it waits for
// the answer. `app` is a reference and must outlive the task.
Task<std::expected<ProxyReply, std::string>> proxy_request(App& app, std::string method, std::string path,
                                                           std::optional<json::Value> body) {
    // The path is judged before the session, so a forbidden path gives kBadPath even when nobody
    // is signed in.
    if (!proxy_path_allowed(method, path)) co_return std::unexpected(std::string(kBadPath));
    std::optional<std::string> token = app.session.token();
    // Being signed out is a normal reply with status 401, not an error, and no request is sent.
    if (!token) co_return ProxyReply{401, json::Value()};

    HttpRequest request;
    request.method = method;
    request.url = app.service.api_base + path;
    // A body given with GET or DELETE is dropped. The other methods send JSON each time, with the
    // text "null" when no body was given.
    if (method == "POST" || method == "PUT" || method == "PATCH") {
        request.body = body ? json::to_text(*body) : std::string("null");
        request.headers.emplace_back("Content-Type", "application/json");
    }
    add_bearer(request, *token);
    request.max_body = answer_limit::api.bytes;

    auto sending = app.service.http->send(app.runtime, std::move(request));
    auto reply = co_await std::move(sending);
    // Only a failed exchange is an error here. An answer such as 404 goes on to the page with its
    // status.
    if (!reply) co_return std::unexpected(std::string(kConnectionFailed));
    auto parsed = read_json_body(*reply, answer_limit::api.read_options());
    // An answer that breaks the read limits is reported as a failed connection. Other unreadable
    // text is let through below with its real status and a default value as body, so a 502 with an
    // HTML page still reaches the caller as 502.
    if (!parsed && parsed.error().over_budget) co_return std::unexpected(std::string(kConnectionFailed));
    co_return ProxyReply{static_cast<std::uint16_t>(reply->status), parsed ? std::move(*parsed) : json::Value()};
}

// The first argument that cannot be read ends the command with that argument's error, before
// anything is sent.
Task<platform::CommandResult> garage_command(App& app, CommandArgs args) {
    auto method = args.text("method");
    if (!method) co_return std::unexpected(method.error());
    auto path = args.text("path");
    if (!path) co_return std::unexpected(path.error());
    auto body = args.optional_value("body");
    if (!body) co_return std::unexpected(body.error());
    auto sending = proxy_request(app, std::move(*method), std::move(*path), std::move(*body));
    auto reply = co_await std::move(sending);
    if (!reply) co_return std::unexpected(std::move(reply.error()));
    co_return proxy_reply_json(*reply);
}

}  // namespace orvane
