#pragma once
// Browser sign-in: an HTTP listener on 127.0.0.1 receives the web service's redirect with a
// sign-in code, which is exchanged (with the PKCE verifier) for the app token. It listens until
// the callback that carries the attempt's state comes (or its deadline): requests of anyone else
// on the machine are answered and ignored.
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/base64.hpp"
#include "auth/user.hpp"
#include "kernel/app.hpp"
#include "core/async.hpp"
#include "core/url.hpp"

namespace orvane {

// `bytes` bytes from the secure random source, base64url without padding (24 give 32 characters,
// 32 give 43).
std::string random_url_token(std::size_t bytes);

// base64url (no padding) of the SHA-256 digest of the verifier's characters.
std::string pkce_challenge(std::string_view verifier);

// The decoded value of the first pair of the URL's query whose decoded key is `key`.
std::optional<std::string> query_param(const Url& url, std::string_view key);

// The whole HTTP reply (status line, headers, body) of the page shown in the browser.
std::string write_login_page(std::string_view title, std::string_view message);

// The answer to anything on the listener that is not the callback: exactly these 64 bytes.
inline constexpr std::string_view kNotFoundReply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

inline constexpr std::size_t kCallbackReadBytes = 4096;
inline constexpr std::size_t kMaxCodeBytes = 128;

struct LoginOptions {
    // How long the listener waits for the browser's callback, from the moment it was opened.
    std::chrono::milliseconds wait_limit{std::chrono::seconds(300)};
    // How long one connection may take to send its request, and to take the reply. Connections
    // are served side by side, so a silent one holds back nobody but itself.
    std::chrono::milliseconds read_limit{std::chrono::seconds(5)};
};

// The login command: the new AuthStatus as JSON text, or the error text for the page. A sign-out
// (or another sign-in) after the call ends the attempt with kSignInSuperseded: it never signs
// in after a sign-out that came later.
Task<std::expected<std::string, std::string>> login(App& app, LoginOptions options = {});

}  // namespace orvane
