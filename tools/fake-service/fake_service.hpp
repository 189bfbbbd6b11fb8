#pragma once
// The fake web service: one scriptable HTTP and WebSocket server on 127.0.0.1 that speaks the web
// service's side of the endpoints the program uses, and records every request it receives (the
// WebSocket upgrade requests too). Host tests run it in-process; end-to-end tests and scripts/run
// run it as a program.
//
// Every connection is served on a thread of its own, so route and WebSocket handlers are plain
// blocking code. With FakeService::Tls the service speaks HTTPS and WSS with a certificate made
// at start-up by a certificate authority of its own; clients trust it through ca_pem().
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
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
    // The body is sent again and again, with no length, until the client goes away.
    bool endless = false;
    // Announced as the Content-Length in place of the body's own size (a body cut short).
    std::optional<std::size_t> announced_length;
    // Run after the body was sent, before the connection goes on or closes: a hostile answer
    // holds the transfer here (it blocks, on the connection's thread). The connection then closes.
    std::function<void()> hold;
    // The whole answer, status line and headers included, sent as it stands before the
    // connection closes: for answers that break HTTP's own framing (a length that lies, an
    // HTTP/1.0 answer cut short). Status, headers and body are then not used.
    std::optional<std::string> raw;

    static Reply json(std::string body, int status = 200);
    static Reply text(std::string body, int status = 200);
    static Reply redirect(std::string location, int status = 302);
    // A body that never ends: `piece` (not empty) over and over.
    static Reply stream_without_end(std::string piece);
    static Reply raw_answer(std::string bytes);
};

using Handler = std::function<Reply(const Request&)>;

// What the server's side of a WebSocket connection received.
struct WsEvent {
    enum class Kind { text, binary, ping, pong, close, ended };
    Kind kind = Kind::ended;
    std::string data;                   // the payload; a Close frame's reason
    std::optional<std::uint16_t> code;  // a Close frame's code; none when it carried none
};

// The server's side of one WebSocket connection, handed to a WebSocket handler before the
// upgrade is answered. Calls block until done; those that return bool give false once the
// connection is gone. Sending and reading accept the upgrade first when the handler did not.
// Incoming frames are read (and Pings answered) only from the first next() on, so a handler
// that never calls it leaves the client's Pings unanswered. When the handler returns, the TCP
// connection is shut down without a Close frame.
class WsConnection {
public:
    const Request& request() const;  // the upgrade request

    // Answers the upgrade with this HTTP status instead, then the connection ends.
    void refuse(int status, std::string body = "");
    bool accept();

    bool send_text(std::string_view text);
    // Sends the texts one after another in a single go on the connection's own thread.
    bool send_texts(std::span<const std::string> texts);
    bool send_binary(std::string_view bytes);
    bool ping(std::string_view payload = "");
    // Sends a Close frame (none: without a code) and waits for the client's answer.
    bool close(std::optional<std::uint16_t> code = 1000, std::string_view reason = "");

    // The next thing received, in order (text, binary, ping, pong, close, then ended for good);
    // none when nothing came within `timeout`.
    std::optional<WsEvent> next(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits for the ended event, skipping everything before it; false on time-out.
    bool wait_ended(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Stays silent: reads nothing, answers nothing, until the client goes away or the service
    // stops. Accepts first.
    void hold();
    // Shuts the TCP connection down without a Close frame.
    void drop();

    struct Impl;
    explicit WsConnection(std::unique_ptr<Impl> impl);
    ~WsConnection();
    WsConnection(const WsConnection&) = delete;
    WsConnection& operator=(const WsConnection&) = delete;

private:
    std::unique_ptr<Impl> impl_;
};

using WsHandler = std::function<void(WsConnection&)>;

// Writes `text` to a fresh file (0600) beside `file` and renames it over `file`, so a stop
// mid-write loses nothing; false when it could not.
bool replace_file(const std::filesystem::path& file, std::string_view text);

class FakeService {
public:
    // Serve HTTPS and WSS with a fresh certificate authority and a server certificate for `names`
    // (DNS names or IP addresses, as subject alternative names).
    struct Tls {
        std::vector<std::string> names = {"localhost", "127.0.0.1"};
    };

    // Listen on the port that `file` names when it is free, else on a system-chosen one, and
    // write the port in use to `file`: a service started again finds the same address (the demo's
    // sign-in, bound to the service's origin, holds across runs).
    struct RememberedPort {
        std::filesystem::path file;
    };

    FakeService();  // listens on 127.0.0.1 with a system-chosen port
    explicit FakeService(Tls tls);
    explicit FakeService(RememberedPort remembered);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    std::uint16_t port() const;
    std::string base_url() const;                  // "http://127.0.0.1:<port>" (https with Tls)
    std::string ws_url(std::string_view path) const;  // "ws://127.0.0.1:<port><path>" (wss with Tls)
    // The PEM certificate of the service's own authority; empty without Tls.
    const std::string& ca_pem() const;

    // Answers METHOD PATH (exact path, query ignored). A later route for the same pair wins.
    // Unrouted requests answer 404 with an empty JSON object.
    void route(std::string method, std::string path, Handler handler);

    // Serves WebSocket upgrade requests to PATH (query ignored) with `handler`, on the
    // connection's thread. A later handler for the same path wins. Other requests to PATH go to
    // the routes.
    void websocket(std::string path, WsHandler handler);

    // Every request received so far, in order.
    std::vector<Request> requests() const;
    std::vector<Request> requests_to(std::string_view path) const;
    void clear_requests();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvane::fake
