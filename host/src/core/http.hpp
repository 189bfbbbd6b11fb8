#pragma once
// The shared HTTP client (libcurl). Certificate and host-name checks are always on; redirects are
// followed over http and https only, by default only within the origin asked, so that an answer
// always comes from where it was asked; the Authorization header never goes to another origin.
// Transfers block, so the async form runs them on the runtime's blocking pool.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/async.hpp"

namespace orvane {

// Which redirects a request follows.
enum class HttpRedirects {
    // Only to the origin asked; a redirect elsewhere ends the transfer before anything is sent
    // there, as an error of kind foreign_origin.
    same_origin,
    // None: a 3xx reply is the answer. For requests that carry a secret in their body or header
    // (the code exchange, rotation, sign-out), which no redirect may carry anywhere.
    none,
    // Anywhere over http and https (the Authorization header still stays with its origin): only
    // for what a browser would follow, or bytes checked by a signature of their own.
    any,
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    // Overrides the client's total time-out for this request.
    std::optional<std::chrono::milliseconds> timeout;
    // Overrides the client's body limit for this request (bytes after decompression).
    std::optional<std::size_t> max_body;
    HttpRedirects redirects = HttpRedirects::same_origin;
};

// The Authorization header's value for a bearer token.
std::string bearer_value(std::string_view token);

// Sets "Authorization: Bearer <token>", replacing any Authorization header the request had.
void set_bearer(HttpRequest& request, std::string_view token);

struct HttpResponse {
    long status = 0;
    // The URL the reply came from, after the redirects the client followed (of the origin asked,
    // unless the request allowed any redirect).
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;

    // The first header of that (lower-case) name.
    const std::string* header(std::string_view name) const;
};

struct HttpError {
    // too_large: the body would pass the request's limit. malformed: the answer broke its own
    // framing (more body bytes than its Content-Length announced).
    enum class Kind { connect, timeout, invalid_request, too_large, cancelled, other, foreign_origin, malformed };
    Kind kind = Kind::other;
    std::string message;
    // The reply's status when its head had come before the failure (the body then could not be
    // read to its end); 0 when no reply came.
    long status = 0;
};

// A reply body is held in memory whole, so a peer that streams without end must not grow the
// program without end: past the limit the transfer stops and fails as too_large, before anything
// reads the body. The default suits a JSON answer; a call that brings more (a model file, an
// update package) states its own limit.
inline constexpr std::size_t kDefaultMaxHttpBody = 1024 * 1024;

struct HttpClientOptions {
    // Covers connecting, sending and reading the whole body. None: no total limit.
    std::optional<std::chrono::milliseconds> total_timeout;
    std::string user_agent = "Orvane";
    // PEM text of certificate authorities to trust besides the system's (one or more certificates).
    std::string extra_ca_pem;
    // The most body bytes (after decompression) any one reply may bring.
    std::size_t max_body = kDefaultMaxHttpBody;
};

class HttpClient {
public:
    // Fails when libcurl cannot be set up or extra_ca_pem holds no valid certificate.
    static std::expected<std::shared_ptr<HttpClient>, std::string> create(HttpClientOptions options);

    ~HttpClient();

    // Blocking transfer: call from a blocking pool thread, never from the runtime's threads.
    std::expected<HttpResponse, HttpError> send_blocking(const HttpRequest& request) const;

    Task<std::expected<HttpResponse, HttpError>> send(Runtime& runtime, HttpRequest request) const;

    // Closing down: every transfer in flight ends at once as cancelled, and every later one fails
    // as cancelled without connecting, so that no request holds the program past its shutdown
    // limit. Any thread.
    void close() const;

    const HttpClientOptions& options() const { return options_; }

private:
    explicit HttpClient(HttpClientOptions options);
    struct Shared;
    HttpClientOptions options_;
    std::unique_ptr<Shared> shared_;
};

}  // namespace orvane
