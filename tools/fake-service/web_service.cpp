/*
 * Plays the account side of sign-in: a browser start yields a one-time code, the code and its
 * verifier are exchanged for an app token, and that token can be rotated into a service token or
 * logged out. Codes, sessions and overriding replies live in one State behind one mutex; handlers
 * lock it themselves, while user_of(), set_session() and write_kept() expect it held. Routes reach
 * the State through a weak pointer and answer 404 once it is gone. Session changes go through
 * set_session(), which also rewrites the file of kept sessions when there is one.
 */
#include "web_service.hpp"

#include <condition_variable>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <fstream>
#include <stdexcept>

namespace orvane::fake {

namespace {

// Two digits per byte, so 16 bytes give 32 characters. A failing generator throws, so no token is
// made from the zeroed buffer.
std::string random_hex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes");
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // Read as unsigned, so that a byte of 0x80 or more shifts to an index of 8 to 15 and not to a
    // negative one.
    for (unsigned char c : raw) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Base64 with the URL alphabet and no `=` padding, the form that S256 challenges use. A 32-byte
// digest is ten groups of three and two bytes over: 40 + 3 = 43 characters.
std::string base64url(const unsigned char* data, std::size_t size) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        unsigned v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
        for (int shift : {18, 12, 6, 0}) out += alphabet[(v >> shift) & 63];
    }
    // One byte left fills the top 8 of 24 bits and needs two characters: 0xFF gives indexes 63 and
    // 48, `_w`. Two bytes left need three.
    if (size - i == 1) {
        unsigned v = data[i] << 16;
        for (int shift : {18, 12}) out += alphabet[(v >> shift) & 63];
    } else if (size - i == 2) {
        unsigned v = data[i] << 16 | data[i + 1] << 8;
        for (int shift : {18, 12, 6}) out += alphabet[(v >> shift) & 63];
    }
    return out;
}

// What a start's code_challenge must equal for this verifier: the encoding of the raw digest, not
// of its hex form.
std::string s256(std::string_view verifier) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned size = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest.data(), &size, EVP_sha256(), nullptr);
    return base64url(digest.data(), size);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A `%` that two hex digits don't follow is kept as it is: `50%` stays `50%`, while `a%26b`
// becomes `a&b`.
std::string form_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Undone by form_decode(): `a b&` becomes `a+b%26`. The unsigned char also keeps std::isalnum()
// within the range it accepts.
std::string form_encode(std::string_view s) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// The first value of `key` in a query string.
std::optional<std::string> query_value(std::string_view query, std::string_view key) {
    // Pairs are split before they are decoded, so an encoded `&` or `=` stays part of its value. A
    // key without `=` counts as present with an empty value, unlike a missing key, which gives
    // nullopt.
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        std::size_t eq = pair.find('=');
        if (form_decode(pair.substr(0, eq)) == key)
            return eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    }
    return std::nullopt;
}

// Stands for a token in the kept sessions: 64 lowercase hex digits, the length that
// keep_sessions_in() checks for.
std::string sha256_hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned size = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

// The scheme is matched with its case as written; 7 is the length of `Bearer ` with its space.
std::optional<std::string> bearer(const Request& request) {
    std::string value = request.header("authorization");
    if (!value.starts_with("Bearer ")) return std::nullopt;
    return value.substr(7);
}

}  // namespace

struct WebService::State {
    // What a start leaves for the exchange. The user is copied in, so a later set_sign_in_user()
    // doesn't change whom this code signs in.
    struct PendingCode {
        std::string challenge;
        std::string user_json;
    };
    mutable std::mutex lock;
    std::string sign_in_user{kDefaultUserJson};
    std::map<std::string, PendingCode> codes;
    std::map<std::string, std::string> sessions;  // token -> user JSON
    std::map<std::string, Reply> overrides;       // path -> reply
    // Sessions kept on disk: every token's SHA-256 -> user JSON (those of earlier runs, whose
    // tokens this run never saw, and this run's own).
    std::optional<std::filesystem::path> kept_file;
    std::map<std::string, std::string> kept;
    // A held start page answers only once released; its redirect is readable meanwhile.
    bool hold_next = false;
    std::optional<std::string> held_redirect;
    bool released = false;
    std::condition_variable release_cv;

    // The user a token opens a session of, under the lock.
    const std::string* user_of(const std::string& token) const {
        // The pointer returned leads into one of the maps and holds only while the lock is held
        // and the entry isn't erased.
        if (auto it = sessions.find(token); it != sessions.end()) return &it->second;
        if (kept_file) {
            if (auto it = kept.find(sha256_hex(token)); it != kept.end()) return &it->second;
        }
        return nullptr;
    }

    // Records a change of `token`'s session (none: it ended), under the lock.
    void set_session(const std::string& token, std::optional<std::string> user) {
        if (user) {
            sessions[token] = *user;
        } else {
            sessions.erase(token);
        }
        // Without a file `kept` isn't maintained; keep_sessions_in() fills it from `sessions` once
        // one is set.
        if (!kept_file) return;
        if (user) {
            kept[sha256_hex(token)] = std::move(*user);
        } else {
            kept.erase(sha256_hex(token));
        }
        write_kept();
    }

    // Needs kept_file to be set. The user texts are parsed so that the file holds them as objects,
    // the form that loading accepts.
    void write_kept() const {
        nlohmann::json all = nlohmann::json::object();
        for (const auto& [hash, user] : kept) all[hash] = nlohmann::json::parse(user, nullptr, false);
        replace_file(*kept_file, all.dump(2) + "\n");
    }

    // Takes the lock and returns a copy, so the lock is free again when the handler that follows
    // takes it: the mutex isn't recursive.
    std::optional<Reply> override_for(const std::string& path) const {
        std::lock_guard g(lock);
        auto it = overrides.find(path);
        if (it == overrides.end()) return std::nullopt;
        return it->second;
    }

    Reply start(const Request& r) {
        auto redirect = query_value(r.query, "redirect");
        auto state = query_value(r.query, "state");
        auto challenge = query_value(r.query, "code_challenge");
        if (!redirect || !state || !challenge || !redirect->starts_with("http://127.0.0.1:") ||
            !redirect->ends_with("/callback"))
            return Reply::text("bad sign-in request", 400);
        std::string code = random_hex(16);
        {
            std::unique_lock g(lock);
            if (hold_next) {
                // Cleared at once so that one request takes up the hold; `released` is reset below
                // so that an earlier release doesn't let this one through.
                hold_next = false;
                held_redirect = *redirect;
                released = false;
                // The wait gives up the lock, which lets the control routes read held_redirect and
                // set `released`. A time-out counts as a release: the page redirects all the same.
                release_cv.wait_for(g, std::chrono::seconds(120), [this] { return released; });
                held_redirect.reset();
            }
            // Stored after any hold, so a user set while the page was held is the one signed in.
            codes[code] = PendingCode{*challenge, sign_in_user};
        }
        // The code is hex and needs no encoding, but `state` was decoded from the query and must
        // be encoded again.
        return Reply::redirect(*redirect + "?code=" + code + "&state=" + form_encode(*state));
    }

    Reply exchange(const Request& r) {
        nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
        // A body that doesn't parse gives a discarded value instead of an exception, and it fails
        // is_object(). A missing key reads as null and fails is_string().
        if (!body.is_object() || !body["code"].is_string() || !body["verifier"].is_string())
            return Reply::json(R"({"error":"bad request"})", 400);
        std::string code = body["code"];
        std::string verifier = body["verifier"];
        std::lock_guard g(lock);
        auto it = codes.find(code);
        if (it == codes.end() || s256(verifier) != it->second.challenge)
            return Reply::json(R"({"error":"invalid code"})", 400);
        std::string token = new_app_token();
        set_session(token, it->second.user_json);
        // Comes last because `it` is still read above; from here on the code can't be exchanged a
        // second time.
        codes.erase(it);
        return Reply::json(nlohmann::json{{"token", token}}.dump());
    }

    Reply session(const Request& r) {
        auto token = bearer(r);
        std::lock_guard g(lock);
        const std::string* user = token ? user_of(*token) : nullptr;
        if (!user) return Reply::json(R"({"error":"unauthorized"})", 401);
        // The stored text is spliced in as it stands, so add_session() and set_sign_in_user() must
        // be given valid JSON.
        return Reply::json(R"({"session":)" + *user + "}");
    }

    Reply rotate(const Request& r) {
        auto token = bearer(r);
        std::lock_guard g(lock);
        const std::string* user = token ? user_of(*token) : nullptr;
        if (!user) return Reply::json(R"({"error":"unauthorized"})", 401);
        // Refused without a change: the token keeps its session.
        if (token->starts_with(kServiceTokenPrefix)) return Reply::json(R"({"error":"already a service token"})", 400);
        std::string fresh = new_service_token();
        std::string same = *user;
        // The new token goes in before the old one goes out, so a file written between the two
        // still holds the session.
        set_session(fresh, same);
        set_session(*token, std::nullopt);
        return Reply::json(nlohmann::json{{"token", fresh}}.dump());
    }

    // The reply is the same with or without a token, known or not, so a repeated logout succeeds
    // as well.
    Reply logout(const Request& r) {
        if (auto token = bearer(r)) {
            std::lock_guard g(lock);
            set_session(*token, std::nullopt);
        }
        return Reply::json("{}");
    }
};

WebService::WebService(FakeService& service) : state_(std::make_shared<State>()) {
    auto install = [&](std::string method, std::string path, Reply (State::*handler)(const Request&)) {
        // The routes don't keep the State alive, but a running handler, such as a held start, does
        // until it returns.
        std::weak_ptr<State> weak = state_;
        service.route(method, path, [weak, path, handler](const Request& r) {
            auto state = weak.lock();
            if (!state) return Reply::json("{}", 404);
            // Looked up first, so an overridden handler doesn't run and changes no state.
            if (auto forced = state->override_for(path)) return *forced;
            return ((*state).*handler)(r);
        });
    };
    install("GET", "/api/auth/app/start", &State::start);
    install("POST", "/api/auth/app/exchange", &State::exchange);
    install("GET", "/api/session", &State::session);
    install("POST", "/api/auth/app/rotate", &State::rotate);
    install("POST", "/api/auth/app/logout", &State::logout);
}

void WebService::install_control(FakeService& service) {
    std::weak_ptr<State> weak = state_;
    service.route("POST", "/__fake/sign-in/hold", [weak](const Request&) {
        auto state = weak.lock();
        if (!state) return Reply::json("{}", 404);
        std::lock_guard g(state->lock);
        state->hold_next = true;
        return Reply::json("{}");
    });
    service.route("GET", "/__fake/sign-in/held", [weak](const Request&) {
        auto state = weak.lock();
        if (!state) return Reply::json("{}", 404);
        std::lock_guard g(state->lock);
        nlohmann::json out{{"redirect", state->held_redirect ? nlohmann::json(*state->held_redirect) : nlohmann::json()}};
        return Reply::json(out.dump());
    });
    service.route("POST", "/__fake/sign-in/release", [weak](const Request&) {
        auto state = weak.lock();
        if (!state) return Reply::json("{}", 404);
        {
            std::lock_guard g(state->lock);
            // With no start held this has no lasting effect, since the next held start resets the
            // flag.
            state->released = true;
        }
        state->release_cv.notify_all();
        return Reply::json("{}");
    });
}

void WebService::set_sign_in_user(std::string user_json) {
    std::lock_guard g(state_->lock);
    state_->sign_in_user = std::move(user_json);
}

void WebService::add_session(std::string token, std::string user_json) {
    std::lock_guard g(state_->lock);
    state_->set_session(token, std::move(user_json));
}

void WebService::revoke(const std::string& token) {
    std::lock_guard g(state_->lock);
    state_->set_session(token, std::nullopt);
}

bool WebService::is_valid(const std::string& token) const {
    std::lock_guard g(state_->lock);
    return state_->user_of(token) != nullptr;
}

void WebService::keep_sessions_in(std::filesystem::path file) {
    std::map<std::string, std::string> loaded;
    std::ifstream in(file, std::ios::binary);
    nlohmann::json all = in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
    if (all.is_object()) {
        for (const auto& [hash, user] : all.items()) {
            // Entries that can't be a hex SHA-256 with a user object are dropped, and the write
            // below then removes them from the file.
            if (hash.size() == 64 && user.is_object()) loaded[hash] = user.dump();
        }
    }
    std::lock_guard g(state_->lock);
    state_->kept_file = std::move(file);
    state_->kept = std::move(loaded);
    // Comes after the loaded entries are in place, so a session of this run wins over the file's
    // entry for the same token.
    for (const auto& [token, user] : state_->sessions) state_->kept[sha256_hex(token)] = user;
    state_->write_kept();
}

std::vector<std::string> WebService::valid_tokens() const {
    std::lock_guard g(state_->lock);
    std::vector<std::string> out;
    for (const auto& [token, user] : state_->sessions) out.push_back(token);
    return out;
}

std::string WebService::new_service_token() { return std::string(kServiceTokenPrefix) + random_hex(24); }

std::string WebService::new_app_token() { return "app-" + random_hex(24); }

void WebService::override_reply(std::string path, Reply reply) {
    std::lock_guard g(state_->lock);
    state_->overrides[std::move(path)] = std::move(reply);
}

void WebService::clear_override(const std::string& path) {
    std::lock_guard g(state_->lock);
    state_->overrides.erase(path);
}

}  // namespace orvane::fake
