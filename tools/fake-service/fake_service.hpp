#pragma once
// The fake web service: one scriptable HTTP server on 127.0.0.1 that speaks the web service's
// side of the endpoints the program uses, and records every request it receives. Host tests run
// it in-process; end-to-end tests and scripts/run run it as a program.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::fake {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string target;  // path and query, as sent
    std::string path;    // without the query
    std::string query;
    Headers headers;     // names in lower case
    std::string body;

    // The first header of that (lower-case) name, or "" when absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

struct Reply {
    int status = 200;
    Headers headers;
    std::string body;
    // Sent after the headers and before the body, to hold a transfer open.
    std::chrono::milliseconds body_delay{0};

    static Reply json(std::string body, int status = 200);
    static Reply text(std::string body, int status = 200);
    static Reply redirect(std::string location, int status = 302);
};

using Handler = std::function<Reply(const Request&)>;

class FakeService {
public:
    FakeService();  // listens on 127.0.0.1 with a system-chosen port
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    std::uint16_t port() const;
    std::string base_url() const;  // "http://127.0.0.1:<port>"

    // Answers METHOD PATH (exact path, query ignored). A later route for the same pair wins.
    // Unrouted requests answer 404 with an empty JSON object.
    void route(std::string method, std::string path, Handler handler);

    // Every request received so far, in order.
    std::vector<Request> requests() const;
    std::vector<Request> requests_to(std::string_view path) const;
    void clear_requests();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvane::fake
