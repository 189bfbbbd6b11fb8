#pragma once
// The shared HTTP client (libcurl). Certificate and host-name checks are always on; redirects are
// followed over http and https only, by default only within the origin asked, so that an answer
// always comes from where it was asked; the Authorization header never goes to another origin.
//
// Every transfer runs on the client's one network thread ("network"), on libcurl's multi
// interface, so a transfer that waits holds no thread. Transfers go in lanes, each with its own
// number of transfers at once: a page waiting for an answer never queues behind model files or
// an update package that stall. Every transfer also ends once no byte came for the minimum-
// progress window, besides its total time-out.
#include <chrono>
#include <cstddef>
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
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
    // (the code exchange, sign-out), which no redirect may carry anywhere.
    none,
    // Anywhere over http and https (the Authorization header still stays with its origin): only
    // for what a browser would follow, or bytes checked by a signature of their own.
    any,
};

// Which budget of transfers at once a request takes its place in.
enum class HttpLane {
    interactive,  // what a page or the player waits for: API calls, sign-in, session, status
    bulk,         // dino models, textures and the catalogue
    update,       // the update package
};
inline constexpr std::size_t kHttpLanes = 3;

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
    HttpLane lane = HttpLane::interactive;
};

// The Authorization header's value for a bearer token.
std::string bearer_value(std::string_view token);

// Sets "Authorization: Bearer <token>", replacing any Authorization header the request had.
void add_bearer(HttpRequest& request, std::string_view token);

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
    // framing (more body bytes than its Content-Length announced). stalled: nothing came for the
    // minimum-progress window. tls: the peer's certificate or the TLS handshake failed (the
    // message says which: expired, wrong host name, not trusted...).
    enum class Kind { connect, timeout, invalid_request, too_large, cancelled, other, foreign_origin, malformed,
                      stalled, tls };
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

// Frees `body`; one of megabytes (a failed download) also has the allocator give what it kept of
// it back to the system, so that the program does not stay at its largest download's size.
void release_large_body(std::string& body);

struct HttpClientOptions {
    // Covers connecting, sending and reading the whole body. None: no total limit.
    std::optional<std::chrono::milliseconds> total_timeout;
    std::string user_agent = "Orvane";
    // PEM text of certificate authorities to trust besides the system's (one or more certificates).
    std::string extra_ca_pem;
    // The most body bytes (after decompression) any one reply may bring.
    std::size_t max_body = kDefaultMaxHttpBody;
    // A transfer that brings (or sends) no byte for this long ends as stalled; connecting has as
    // long. Whole seconds, at least one.
    std::chrono::seconds min_progress{20};
    // How many transfers of each lane (by HttpLane) run at once; more wait their turn in the lane.
    std::array<unsigned, kHttpLanes> lane_limits{16, 4, 2};
};

class HttpClient {
public:
    // Fails when libcurl cannot be set up or extra_ca_pem holds no valid certificate.
    static std::expected<std::shared_ptr<HttpClient>, std::string> create(HttpClientOptions options);

    ~HttpClient();

    using Result = std::expected<HttpResponse, HttpError>;

    // Waits for the transfer: call from a blocking pool thread, never from the runtime's threads.
    Result send_blocking(const HttpRequest& request) const;

    // The transfer on the network thread; the awaiting task resumes on its own executor.
    Task<Result> send(Runtime& runtime, HttpRequest request) const;

    // Starts the transfer; `done` is called once, on the network thread, with its outcome (it
    // must not block).
    void start(const HttpRequest& request, std::function<void(Result)> done) const;

    // How many transfers of `lane` run and wait now (for tests and the benchmark).
    struct LaneLoad {
        unsigned running = 0;
        std::size_t waiting = 0;
    };
    LaneLoad lane_load(HttpLane lane) const;

    // Closing down: every transfer in flight ends at once as cancelled, and every later one fails
    // as cancelled without connecting, so that no request holds the program past its shutdown
    // limit. Any thread; returns once every transfer's outcome was handed over. Call it before
    // the runtime whose tasks wait for transfers stops.
    void close() const;

    const HttpClientOptions& options() const { return options_; }

private:
    explicit HttpClient(HttpClientOptions options);
    struct Shared;
    HttpClientOptions options_;
    std::unique_ptr<Shared> shared_;
};

}  // namespace orvane
