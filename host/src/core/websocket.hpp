#pragma once
// The WebSocket client (Boost.Beast on the async runtime) for ws:// and wss:// URLs, shared by the
// live feed and voice chat.
//
// - TLS always verifies the peer against the system's trusted roots (plus any extra authority in
//   WsOptions) and checks the host name (a DNS name, or an IP address against the certificate's
//   IP entries). SNI is sent for DNS names.
// - Each connection reads on its own, on its strand: frames land in a small inbox and read() takes
//   them from there. So a read() that loses a race (an awaitable operator against a timer or a
//   channel) loses nothing, and the socket's own read is never cancelled. When the inbox is full
//   the connection stops reading until read() makes room.
// - Pings from the server are answered by the connection itself; Ping and Pong frames are also
//   handed to read() (activity), except that such notices are dropped while the inbox is full.
// - A message longer than WsOptions::max_message_bytes is skipped without being held in memory:
//   read() reports it as Kind::too_large and the connection stays up. One that announces more
//   than WsOptions::max_frame_bytes is refused at its header with Close 1009 (the connection ends).
// - Sends (send_text, send_binary, ping, close) go out one at a time in the order they reach the
//   connection. A send that has started is not abandoned when the awaiting task is cancelled.
// - shutdown() closes the socket from any thread; a pending read() then ends with
//   WsError::Kind::shut_down. Dropping the last handle does the same, unless close() began the
//   closing handshake: that then finishes in the background within the handshake time-out.
//
// As everywhere (see core/async.hpp): name arguments as locals before passing them into an
// awaited call; connect() has an overload without options so that no temporary is needed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/async.hpp"

namespace orvane {

using WsHeaders = std::vector<std::pair<std::string, std::string>>;

struct WsOptions {
    // PEM text of certificate authorities to trust besides the system's (one or more certificates).
    std::string extra_ca_pem;
    // Longer incoming messages are skipped and reported as WsMessage::Kind::too_large.
    std::size_t max_message_bytes = 1 << 20;
    // A frame whose header announces a message past this (with what came of the message before
    // it) is refused there and then with Close 1009, and the connection ends: nothing of it is
    // read. Not below max_message_bytes.
    std::size_t max_frame_bytes = 4 << 20;
    // Bounds the whole opening (name resolution, TCP, TLS, upgrade) and the closing handshake.
    std::chrono::milliseconds handshake_timeout{30'000};
};

struct WsConnectError {
    enum class Kind {
        invalid_url,     // not a URL with a host; nothing was attempted
        invalid_header,  // a header name or value that cannot be sent; nothing was attempted
        refused,         // the server answered the upgrade with another HTTP status (`status`)
        failed,          // a scheme other than ws/wss, name resolution, TCP, TLS, the handshake, time-out
    };
    Kind kind = Kind::failed;
    int status = 0;       // refused: the HTTP status, e.g. 401
    std::string message;  // English, for logs; never holds a header value
};

struct WsMessage {
    enum class Kind { text, binary, ping, pong, close, too_large };
    Kind kind = Kind::text;
    std::string data;                // text; Ping/Pong payload; Close reason
    std::vector<std::uint8_t> bytes; // binary
    std::optional<std::uint16_t> close_code;  // close: the frame's code; none when it carried none
};

struct WsError {
    enum class Kind {
        closed,     // the closing handshake ended the connection
        shut_down,  // shutdown() or the handle's end closed the socket
        failed,     // any other end: an error, or the peer hung up without a Close frame
        cancelled,  // this read() was cancelled (a lost race); the next read() goes on normally
    };
    Kind kind = Kind::failed;
    std::string message;
};

// Whether a header can be sent as it is: a non-empty token for a name; no control character
// other than horizontal tab (and no DEL) in a value.
bool ws_header_name_valid(std::string_view name);
bool ws_header_value_valid(std::string_view value);

class WebSocket {
public:
    using ConnectResult = std::expected<std::shared_ptr<WebSocket>, WsConnectError>;

    // Opens a connection: the standard upgrade request for `url` plus `headers`. Invalid input is
    // reported before anything is attempted. Cancelling the awaiting task (for example a race it
    // lost) abandons the attempt at once.
    static Task<ConnectResult> connect(Runtime& runtime, std::string_view url, const WsHeaders& headers,
                                       const WsOptions& options);
    static Task<ConnectResult> connect(Runtime& runtime, std::string_view url, const WsHeaders& headers);

    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // The next item from the connection. After the connection ended, every read() gives the
    // same error. One read() at a time.
    Task<std::expected<WsMessage, WsError>> read();
    // What read() would give at once, without waiting; none when nothing is there yet. Not
    // while a read() is pending.
    std::optional<std::expected<WsMessage, WsError>> try_read();

    Task<std::expected<void, WsError>> send_text(std::string text);
    Task<std::expected<void, WsError>> send_binary(std::vector<std::uint8_t> bytes);
    // The payload holds at most 125 bytes.
    Task<std::expected<void, WsError>> ping(std::string_view payload = {});
    // Sends a Close frame (without a code when `code` is none; the reason holds at most 123 bytes)
    // and returns once it is handed to the connection, without waiting for the server's answer.
    // Later sends fail; read() may still give the server's Close, then ends with Kind::closed.
    Task<std::expected<void, WsError>> close(std::optional<std::uint16_t> code = std::nullopt,
                                             std::string_view reason = {});

    // Closes the socket; safe from any thread, at any time, more than once.
    void shutdown();

    struct Impl;

private:
    explicit WebSocket(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

}  // namespace orvane
