/*
 * Answers the web service's public and proxied endpoints from replies and data that a test sets.
 * Setters store their value in a shared State under its lock; those that take a path then have
 * serve_path() install routes for it, which lead to State::answer(). The reply is chosen at
 * request time, so a later setter call changes the answer without touching the routes. The routes
 * share ownership of the State, which therefore lives on after the WebApi object is gone.
 */
#include "web_api.hpp"

#include <charconv>
#include <map>
#include <mutex>
#include <set>

namespace orvane::fake {

namespace {

constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};

}  // namespace

struct WebApi::State {
    // Null means that no token is asked for.
    const WebService* accounts = nullptr;
    mutable std::mutex lock;
    std::map<std::pair<std::string, std::string>, Reply> api;      // (method, target)
    std::map<std::pair<std::string, std::string>, Reply> forced;   // (method, path)
    std::string server = std::string(kDefaultServerJson);
    std::vector<std::string> kills;
    std::map<std::string, std::pair<std::string, bool>> assets;    // path -> bytes, off
    std::optional<std::string> manifest;
    std::map<std::string, std::string> packages;
    // Never shrinks: a removed asset keeps its routes, and its path then falls through to
    // api_reply().
    std::set<std::string> served;  // paths with routes installed

    // Runs whole under the lock, so a reply is built from one consistent state. The order of the
    // checks is the precedence: a forced reply wins over the built-in endpoints, and the proxied
    // API comes last.
    Reply answer(const Request& r) const {
        std::lock_guard g(lock);
        if (auto it = forced.find({r.method, r.path}); it != forced.end()) return it->second;
        if (r.method == "GET" && r.path == "/api/server") return Reply::json(server);
        if (r.method == "GET" && r.path == "/api/kills") return kills_reply(r.query);
        if (r.method == "GET" && r.path == "/launcher/latest.json") {
            return manifest ? Reply::json(*manifest) : Reply{204, {}, {}, {}};
        }
        if (auto it = assets.find(r.path); r.method == "GET" && it != assets.end()) {
            return Reply{200,
                         {{"Content-Type", "application/octet-stream"},
                          {"x-dino-source", it->second.second ? "off" : "origin"}},
                         it->second.first,
                         {}};
        }
        if (auto it = packages.find(r.path); r.method == "GET" && it != packages.end())
            return Reply{200, {{"Content-Type", "application/octet-stream"}}, it->second, {}};
        return api_reply(r);
    }

    // With five kills, `n=2` gives the first two, while `n=9` or no query gives all five. The
    // number must fill the rest of the query: `n=` and `n=2&x=1` answer 400.
    Reply kills_reply(const std::string& query) const {
        std::size_t n = kills.size();
        if (query.starts_with("n=")) {
            std::string_view digits = std::string_view(query).substr(2);
            std::size_t asked = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), asked);
            if (ec != std::errc() || end != digits.data() + digits.size()) return Reply::json("{}", 400);
            n = std::min(n, asked);
        }
        std::string body = "[";
        for (std::size_t i = 0; i < n; ++i) body += (i ? "," : "") + kills[i];
        return Reply::json(body + "]");
    }

    // A reply for the exact target, query included, wins over one for the bare path. A target with
    // no reply is 404 before the token is looked at, so 401 is seen only where a reply exists.
    Reply api_reply(const Request& r) const {
        auto it = api.find({r.method, r.target});
        if (it == api.end()) it = api.find({r.method, r.path});
        if (it == api.end()) return Reply::json("{}", 404);
        if (accounts) {
            std::string auth = r.header("authorization");
            // Takes the accounts' lock while answer() holds the State's, so the accounts must not
            // call into this class with theirs held.
            if (!auth.starts_with("Bearer ") || !accounts->is_valid(auth.substr(7))) return Reply::json("{}", 401);
        }
        return it->second;
    }
};

WebApi::WebApi(FakeService& service, const WebService* accounts) : service_(service), state_(std::make_shared<State>()) {
    state_->accounts = accounts;
    for (const char* path : {"/api/server", "/api/kills", "/launcher/latest.json"}) serve_path(path);
}

// Installs a path once, however often its reply is set. The lock is released before the calls into
// the service, whose handlers take it themselves.
void WebApi::serve_path(const std::string& path) {
    {
        std::lock_guard g(state_->lock);
        if (!state_->served.insert(path).second) return;
    }
    for (auto method : kMethods) {
        service_.route(std::string(method), path, [state = state_](const Request& r) { return state->answer(r); });
    }
}

void WebApi::set_api_reply(std::string method, std::string target, Reply reply) {
    // Cut off before `target` is moved from below; without a `?` the whole target is the path.
    std::string path = target.substr(0, target.find('?'));
    {
        std::lock_guard g(state_->lock);
        state_->api[{std::move(method), std::move(target)}] = std::move(reply);
    }
    // Comes after the reply is stored, so that the first request on the new route finds it.
    serve_path(path);
}

void WebApi::set_server_status(std::string message_json) {
    std::lock_guard g(state_->lock);
    state_->server = std::move(message_json);
}

void WebApi::set_kills(std::vector<std::string> elements_json) {
    std::lock_guard g(state_->lock);
    state_->kills = std::move(elements_json);
}

void WebApi::set_dino_asset(std::string path, std::string bytes, bool source_off) {
    {
        std::lock_guard g(state_->lock);
        state_->assets[path] = {std::move(bytes), source_off};
    }
    serve_path(path);
}

void WebApi::remove_dino_asset(const std::string& path) {
    std::lock_guard g(state_->lock);
    state_->assets.erase(path);
}

void WebApi::set_update_manifest(std::optional<std::string> manifest_json) {
    std::lock_guard g(state_->lock);
    state_->manifest = std::move(manifest_json);
}

void WebApi::set_package(std::string path, std::string bytes) {
    {
        std::lock_guard g(state_->lock);
        state_->packages[path] = std::move(bytes);
    }
    serve_path(path);
}

void WebApi::set_reply(std::string method, std::string path, Reply reply) {
    {
        std::lock_guard g(state_->lock);
        state_->forced[{std::move(method), path}] = std::move(reply);
    }
    serve_path(path);
}

void WebApi::clear_reply(const std::string& method, const std::string& path) {
    std::lock_guard g(state_->lock);
    state_->forced.erase({method, path});
}

}  // namespace orvane::fake
