/*
 * Opens client WebSocket connections over plain TCP or TLS and runs each one as coroutines on its
 * own strand. connect() checks the URL and headers, then await_open() spawns Impl::open(), which
 * resolves, connects and shakes hands under one watchdog timer and, on success, starts
 * read_loop(). From then on the read loop and the control callback fill the inbox, which read()
 * and try_read() drain until an error item marks the end. Sends are spawned onto the strand and
 * take turns through the writing flag. Below the WebSocket layer, a stream wrapper inspects
 * incoming bytes and may rewrite them before that layer sees them.
 */
#include "core/websocket.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <type_traits>

#include "core/url.hpp"

namespace orvane {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

using Item = std::expected<WsMessage, WsError>;
using Inbox = asio::experimental::concurrent_channel<void(error_code, Item)>;
using Opened = std::expected<void, WsConnectError>;
using OpenedChannel = asio::experimental::concurrent_channel<void(error_code, Opened)>;
using SendResult = std::expected<void, WsError>;

// Messages waiting for read(); beyond this the connection stops reading.
constexpr std::size_t kInboxCapacity = 64;
// The most a single socket read appends, so a skipped message never needs more memory than this.
constexpr std::size_t kReadChunk = 64 * 1024;

// Wraps a value already known in a task, so that functions that are not coroutines can report a
// bad argument through the same return type as their real work.
template <class T>
Task<T> ready(T value) {
    co_return value;
}

// Takes an unsigned char because std::isalnum is undefined for negative values, which a plain char
// above 0x7F may have.
bool token_char(unsigned char c) {
    if (std::isalnum(c)) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Codes an endpoint may send (RFC 6455 section 7.4).
bool sendable_close_code(std::uint16_t code) {
    // The gaps matter: 1004 to 1006 and 1015 are refused, as are 2999 and 5000, while 1000, 1011,
    // 3000 and 4999 pass.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

struct Target {
    bool tls = false;
    bool ip = false;           // the host is an IP address (no SNI; IP check of the certificate)
    std::string host;          // for name resolution and the certificate check, no brackets
    std::string port;
    std::string host_header;   // "host[:port]"
    std::string request_target;  // path and query
};

// One outgoing frame or message. It owns its data because send() hands the stream buffers that
// point into it, and they must stay valid until the write completes. A ping or close keeps its
// payload or reason in text; code is used by close alone.
struct Job {
    enum class Kind { text, binary, ping, close } kind = Kind::text;
    std::string text;
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint16_t> code;
};

WsError failure(WsError::Kind kind, std::string message) { return WsError{kind, std::move(message)}; }

}  // namespace

// An empty name is refused explicitly, since all_of is true for an empty range.
bool ws_header_name_valid(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return token_char(c); });
}

// An empty value passes, and so do tabs and bytes from 0x80 up. Carriage return and line feed lie
// below 0x20 and are refused: either could end the header line early and start another one.
bool ws_header_value_valid(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7f;
    });
}

// One connection. Everything but the inbox, the end record and the constant options lives on the
// strand.
struct WebSocket::Impl : std::enable_shared_from_this<WebSocket::Impl> {
    // The resolver and the watchdog are built on the strand so that their completions run there.
    // The inbox gets the plain executor instead: it is a concurrent channel, which may be used
    // from any thread.
    Impl(asio::any_io_executor executor, const WsOptions& opts)
        : strand(asio::make_strand(executor)),
          inbox(executor, kInboxCapacity),
          resolver(strand),
          watchdog(strand),
          options(opts) {}
    virtual ~Impl() = default;

    asio::strand<asio::any_io_executor> strand;
    // Messages and control notices, ended by one error item that says how the connection ended.
    // Closing it is how abandon() tells the read loop that nobody listens.
    Inbox inbox;
    tcp::resolver resolver;
    asio::steady_timer watchdog;
    const WsOptions options;

    // On the strand.
    bool opening = true;
    // Set by the watchdog just before it closes the socket, so that open_steps() can tell a
    // timeout from a network error.
    bool timed_out = false;
    bool shut = false;        // the socket was closed on purpose
    bool close_sent = false;  // close() handed a Close frame over; no more sends
    bool writing = false;
    // Timers of sends that wait their turn. Each one lives in the frame of its suspended send(),
    // so an entry is valid only while that coroutine waits; the send that finishes wakes the front
    // one and removes it.
    std::deque<asio::steady_timer*> write_waiters;
    std::optional<WsMessage> close_notice;  // a Close frame the full inbox could not take yet
    std::string tls_detail;                 // why the peer's certificate was refused

    // The reading side's record of how the connection ended; any thread.
    std::mutex end_lock;
    // Filled in by whichever of read() and try_read() takes the error item from the inbox. Later
    // reads answer from here, as nothing more follows that item.
    std::optional<WsError> end;

    // The transport (ws or wss), on the strand.
    virtual tcp::socket& socket() = 0;
    // The server's answer goes into response even when the upgrade fails, so that the caller can
    // report the HTTP status.
    virtual Task<error_code> handshake(const Target& target, const WsHeaders& headers,
                                       websocket::response_type& response) = 0;
    // Appends at most limit bytes to buffer, possibly only part of a message; message_done() then
    // tells whether the message is complete.
    virtual Task<std::size_t> read_some(beast::flat_buffer& buffer, std::size_t limit, error_code& ec) = 0;
    virtual bool message_done() const = 0;
    virtual bool got_text() const = 0;
    virtual Task<std::size_t> write(bool text, asio::const_buffer data, error_code& ec) = 0;
    virtual Task<void> write_ping(const websocket::ping_data& payload, error_code& ec) = 0;
    virtual void start_close(const websocket::close_reason& reason, std::function<void(error_code)> done) = 0;
    virtual websocket::close_reason close_reason() const = 0;
    virtual void set_control_callback(std::function<void(websocket::frame_type, std::string_view)> callback) = 0;

    // Ends whatever is in progress: a name lookup has no socket to close yet, so the resolver is
    // cancelled too. Errors are dropped, which makes a second call harmless.
    void close_socket() {
        error_code ec;
        resolver.cancel();
        socket().close(ec);
    }

    // Any thread.
    void shutdown() {
        // Posted because the socket may be touched only on the strand. The captured shared_ptr
        // keeps the object alive until the handler runs, and shut is set by the time a pending
        // operation resumes with its error.
        asio::post(strand, [self = shared_from_this()] {
            self->shut = true;
            self->close_socket();
        });
    }

    // The handle is gone: nobody reads any more. A closing handshake that close() began may finish.
    void abandon() {
        // Closing the inbox first releases a read loop that waits for room in it: its async_send
        // fails and the loop returns. The socket is then closed, unless a Close frame has already
        // been handed over.
        inbox.close();
        asio::post(strand, [self = shared_from_this()] {
            if (self->close_sent) return;
            self->shut = true;
            self->close_socket();
        });
    }

    // Runs the steps in order and turns a failure into a WsConnectError. After each wait the flags
    // are tested before ec: a socket closed by the watchdog or shutdown() gives an ordinary error
    // that would otherwise be reported as a network fault, and the step may even have succeeded
    // just before the flag was set.
    Task<Opened> open_steps(const Target& target, const WsHeaders& headers) {
        using Kind = WsConnectError::Kind;
        auto stopped = [this](std::string what) -> Opened {
            if (timed_out) return std::unexpected(WsConnectError{Kind::failed, 0, "timed out " + what});
            return std::unexpected(WsConnectError{Kind::failed, 0, "connect abandoned"});
        };
        error_code ec;
        auto endpoints = co_await resolver.async_resolve(target.host, target.port,
                                                         asio::redirect_error(asio::use_awaitable, ec));
        if (shut || timed_out) co_return stopped("resolving " + target.host);
        if (ec) co_return std::unexpected(WsConnectError{Kind::failed, 0, fmt::format("cannot resolve {}: {}", target.host, ec.message())});

        co_await asio::async_connect(socket(), endpoints, asio::redirect_error(asio::use_awaitable, ec));
        if (shut || timed_out) co_return stopped("connecting to " + target.host_header);
        if (ec) co_return std::unexpected(WsConnectError{Kind::failed, 0, fmt::format("cannot connect to {}: {}", target.host_header, ec.message())});
        error_code ignored;
        // Turns off Nagle's delay so that small frames leave at once. A failure costs only
        // latency, so it does not stop the connect.
        socket().set_option(tcp::no_delay(true), ignored);

        websocket::response_type response;
        ec = co_await handshake(target, headers, response);
        if (shut || timed_out) co_return stopped("opening the WebSocket");
        if (ec) {
            int status = static_cast<int>(response.result_int());
            // Only a declined upgrade carries a meaningful HTTP status; the other failures report
            // status 0.
            if (ec == websocket::error::upgrade_declined)
                co_return std::unexpected(WsConnectError{Kind::refused, status, fmt::format("server answered HTTP {}", status)});
            std::string text = ec.message();
            if (!tls_detail.empty()) text += " (" + tls_detail + ")";
            co_return std::unexpected(WsConnectError{Kind::failed, 0, fmt::format("handshake with {} failed: {}", target.host_header, text)});
        }
        co_return Opened{};
    }

    // Runs on the strand, detached from the task that awaits the outcome on `done`.
    static Task<void> open(std::shared_ptr<Impl> self, Target target, WsHeaders headers,
                           std::shared_ptr<OpenedChannel> done) {
        // One deadline covers name lookup, TCP connect, TLS and the upgrade together, so a server
        // that is slow at each step cannot add up several timeouts.
        self->watchdog.expires_after(self->options.handshake_timeout);
        self->watchdog.async_wait([self](error_code ec) {
            // Testing ec alone is not enough: a timer that has just expired may have its handler
            // queued when cancel() is called, and it then runs without an error. The opening flag
            // keeps that late handler from closing a connection that has just been established.
            if (ec || !self->opening) return;
            self->timed_out = true;
            self->close_socket();
        });
        Opened result = co_await self->open_steps(target, headers);
        self->opening = false;
        self->watchdog.cancel();
        // A connection that was shut in the meantime counts as a failure, so no read loop is
        // started for it.
        if (result && self->shut) result = std::unexpected(WsConnectError{WsConnectError::Kind::failed, 0, "connect abandoned"});
        if (result) {
            // Capturing the shared_ptr here would make the object own itself through its stream,
            // and it would never be destroyed.
            Impl* raw = self.get();  // the callback lives inside the stream, inside *raw
            // Installed before the read loop starts, since control frames are noticed while
            // reading and an early one would otherwise go unreported.
            self->set_control_callback([raw](websocket::frame_type kind, std::string_view payload) {
                raw->on_control(kind, payload);
            });
            asio::co_spawn(self->strand, read_loop(self), asio::detached);
        }
        // The channel has room for one result and gets exactly one, so this cannot fail for lack
        // of space. If the awaiting task has been cancelled, the result is dropped along with the
        // channel.
        done->try_send(error_code{}, std::move(result));
    }

    // Called from inside a read on the strand, so it must not wait. With a full inbox, ping and
    // pong notices are dropped, while a Close is kept in close_notice for the read loop to
    // deliver. Pings need no reply from here, as the WebSocket layer answers them itself.
    void on_control(websocket::frame_type kind, std::string_view payload) {
        WsMessage notice;
        switch (kind) {
            case websocket::frame_type::ping: notice.kind = WsMessage::Kind::ping; break;
            case websocket::frame_type::pong: notice.kind = WsMessage::Kind::pong; break;
            case websocket::frame_type::close: notice.kind = WsMessage::Kind::close; break;
        }
        // Copied, because the payload view is good only for the duration of the callback.
        notice.data.assign(payload.data(), payload.size());
        if (notice.kind == WsMessage::Kind::close) {
            auto reason = close_reason();
            if (reason.code != websocket::close_code::none) notice.close_code = static_cast<std::uint16_t>(reason.code);
            // Stored before the notice is moved into the inbox item, and cleared again if the
            // inbox takes that item, so the reader gets the Close once.
            close_notice = notice;
        }
        Item item(std::move(notice));
        if (inbox.try_send(error_code{}, std::move(item)) && kind == websocket::frame_type::close) close_notice.reset();
    }

    // Reads message by message into the inbox until the connection ends; the last item is the end.
    static Task<void> read_loop(std::shared_ptr<Impl> self) {
        const std::size_t max = self->options.max_message_bytes;
        beast::flat_buffer buffer;
        error_code ec;
        for (;;) {
            buffer.clear();
            bool too_large = false;
            do {
                // Cannot wrap below zero: the buffer either holds at most max bytes or was just
                // cleared because the message is too large.
                std::size_t room = max - buffer.size();
                // Near the cap one byte more than allowed is requested, which tells a message of
                // exactly max bytes from a longer one. With max 100000 the first limit is 65536;
                // if that fills, room is 34464 and the next limit 34465, so a size of 100001
                // proves the message too large. With room 0 the limit is 1, never 0, which Beast
                // takes as "choose a size".
                std::size_t limit = too_large || room >= kReadChunk ? kReadChunk : room + 1;
                co_await self->read_some(buffer, limit, ec);
                // Leaves only the inner loop; the same test after it ends the outer one.
                if (ec) break;
                if (too_large || buffer.size() > max) {
                    // The rest of the message is still read, and discarded chunk by chunk, so that
                    // the next message starts at its own first byte. The reader gets a single
                    // too_large item and the connection goes on.
                    too_large = true;
                    buffer.clear();
                }
            } while (!self->message_done());
            if (ec) break;

            WsMessage message;
            if (too_large) {
                message.kind = WsMessage::Kind::too_large;
            } else if (self->got_text()) {
                message.kind = WsMessage::Kind::text;
                message.data = beast::buffers_to_string(buffer.data());
            } else {
                message.kind = WsMessage::Kind::binary;
                auto data = buffer.data();
                // A flat_buffer keeps its content in one contiguous block, so one pointer and a
                // size cover the whole message.
                auto* first = static_cast<const std::uint8_t*>(data.data());
                message.bytes.assign(first, first + data.size());
            }
            Item item(std::move(message));
            error_code send_error;
            // While this waits for room nothing is read from the socket, so TCP flow control in
            // turn holds the peer back.
            co_await self->inbox.async_send(error_code{}, std::move(item),
                                            asio::redirect_error(asio::use_awaitable, send_error));
            if (send_error) co_return;  // the handle is gone
        }

        // Sent ahead of the end item, so that the reader learns the close code and reason before
        // the connection is reported as ended. Unlike the callback, this coroutine can wait for
        // room.
        if (self->close_notice) {
            Item notice(std::move(*self->close_notice));
            self->close_notice.reset();
            error_code send_error;
            co_await self->inbox.async_send(error_code{}, std::move(notice),
                                            asio::redirect_error(asio::use_awaitable, send_error));
            if (send_error) co_return;
        }
        WsError end;
        // Tested first, since closing the socket locally makes the pending read fail with an error
        // that would otherwise look like a fault of the peer or network.
        if (self->shut) {
            end = failure(WsError::Kind::shut_down, "connection shut down");
        } else if (ec == websocket::error::closed || (self->close_sent && ec == asio::error::operation_aborted)) {
            // A read that meets the closing handshake close() began ends as aborted.
            end = failure(WsError::Kind::closed, "connection closed");
        } else if (ec == asio::error::eof || ec == ssl::error::stream_truncated) {
            // Covers a plain TCP end of stream and a TLS stream cut off without its own closing
            // message. Either way the peer left without a closing handshake, so it counts as a
            // failure.
            end = failure(WsError::Kind::failed, "connection ended without a Close frame");
        } else if (ec == websocket::error::message_too_big) {
            end = failure(WsError::Kind::failed, "a frame announced more than the message cap: refused (1009)");
        } else {
            end = failure(WsError::Kind::failed, "read failed: " + ec.message());
        }
        Item last(std::unexpect, std::move(end));
        error_code ignored;
        // Waits for room instead of trying once: if the end were lost to a full inbox, a reader
        // would drain the messages and then wait forever.
        co_await self->inbox.async_send(error_code{}, std::move(last), asio::redirect_error(asio::use_awaitable, ignored));
    }

    // One send, after those before it; runs on the strand and is not abandoned once started.
    static Task<SendResult> send(std::shared_ptr<Impl> self, Job job) {
        // A cancelled caller must not stop a write halfway, which would leave a broken frame on
        // the wire, nor destroy a waiting timer whose address is still in write_waiters.
        co_await asio::this_coro::reset_cancellation_state(asio::disable_cancellation());
        // The stream allows one write at a time. The timer never expires; its cancellation is the
        // wake-up, so the resulting error is ignored. This is a loop because another send may set
        // the flag between the wake-up and the moment this one resumes, in which case it queues
        // again.
        while (self->writing) {
            asio::steady_timer turn(self->strand, asio::steady_timer::time_point::max());
            self->write_waiters.push_back(&turn);
            error_code woken;
            co_await turn.async_wait(asio::redirect_error(asio::use_awaitable, woken));
        }
        self->writing = true;
        SendResult result;
        error_code ec;
        // Checked after the wait, since a close or shutdown may have happened while this send was
        // queued.
        if (self->shut || self->close_sent) {
            result = std::unexpected(failure(WsError::Kind::closed, "connection is closing"));
        } else {
            switch (job.kind) {
                case Job::Kind::text:
                    co_await self->write(true, asio::buffer(job.text), ec);
                    break;
                case Job::Kind::binary:
                    co_await self->write(false, asio::buffer(job.bytes), ec);
                    break;
                case Job::Kind::ping: {
                    websocket::ping_data payload(job.text.data(), job.text.size());
                    co_await self->write_ping(payload, ec);
                    break;
                }
                case Job::Kind::close: {
                    websocket::close_reason reason;
                    // Without a code the frame goes out with an empty payload and the reason text
                    // has no place in it, which is why close() refuses a reason without a code.
                    if (job.code) reason.code = *job.code;
                    reason.reason.assign(job.text.data(), job.text.size());
                    // From here on later sends are refused and the read loop takes an aborted read
                    // for an orderly end. The result reports only that the close was started, not
                    // that the peer answered; the callback's copy of self keeps the stream alive
                    // until the handshake ends.
                    self->close_sent = true;
                    // The handshake finishes in the background; the read loop sees the answer.
                    self->start_close(reason, [self](error_code) {});
                    break;
                }
            }
            if (ec) result = std::unexpected(failure(WsError::Kind::failed, "send failed: " + ec.message()));
        }
        // Reached on success and on a reported error alike, so a failed send does not block the
        // queue. One waiter is woken per finished send, and it wakes the next in turn, even if it
        // was itself refused.
        self->writing = false;
        if (!self->write_waiters.empty()) {
            self->write_waiters.front()->cancel();
            self->write_waiters.pop_front();
        }
        co_return result;
    }
};

namespace {

// Follows the bytes the service sends, from the upgrade's answer on, frame by frame, and turns two
// frames the WebSocket layer would take into ones it refuses with 1002 (protocol error), by
// rewriting bytes it has not looked at yet:
// - a 64-bit payload length with its top bit set, which the protocol forbids (read, it announced
//   an endless message): its eight length bytes become zero, a length the layer refuses as not
//   in its shortest form;
// - a Close whose code lies outside the ranges an endpoint may send (5000 and up; the layer
//   refuses the reserved ones below itself): its code becomes 1005, which may not be sent.
// A Close split between its two code bytes with the first 0x13 (codes 4864 to 5119) is the one
// case it cannot turn: the first byte has gone on before the second tells.
class FrameWatch {
public:
    // Edits the bytes in place and keeps its phase and counters between calls, because a socket
    // read may end anywhere, even inside a frame header.
    void scan(unsigned char* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) step(data[i]);
    }

private:
    // The path through one frame is header, then extended_length and mask if the header asks for
    // them, then payload unless it is empty, and back to header. upgrade_answer occurs once, at
    // the start.
    enum class Phase { upgrade_answer, header, extended_length, mask, payload };

    void step(unsigned char& c) {
        switch (phase_) {
            case Phase::upgrade_answer: {
                static constexpr std::string_view end = "\r\n\r\n";
                // Finds the blank line that ends the HTTP answer. On a mismatch a carriage return
                // counts as the start of a new match: in "\r\n\r\r\n\r\n" the count goes 1, 2, 3,
                // back to 1, then 2, 3, 4.
                matched_ = c == static_cast<unsigned char>(end[matched_]) ? matched_ + 1 : (c == '\r' ? 1 : 0);
                // Frames may follow in the same read as the answer, so the switch takes effect at
                // the very next byte.
                if (matched_ == end.size()) begin_frame();
                return;
            }
            case Phase::header:
                if (header_seen_ == 0) {
                    // The low four bits are the opcode and 8 means Close; the top bits, such as
                    // the final-fragment flag, are ignored.
                    close_frame_ = (c & 0x0F) == 0x8;
                    header_seen_ = 1;
                    return;
                }
                mask_left_ = (c & 0x80) ? 4 : 0;
                // Seven bits give the length directly up to 125. A value of 126 means two more
                // length bytes and 127 means eight, so for the byte 0x7E the next two bytes hold
                // the length.
                length_ = c & 0x7F;
                if (length_ >= 126) {
                    length_left_ = length_ == 126 ? 2 : 8;
                    length_ = 0;
                    phase_ = Phase::extended_length;
                    return;
                }
                begin_payload();
                return;
            case Phase::extended_length:
                // length_left_ is 8 only at the first byte of the eight-byte form, so this tests
                // the top bit of the whole number. The flag then carries the zeroing through the
                // other seven bytes.
                if (length_left_ == 8 && (c & 0x80)) zero_length_ = true;
                if (zero_length_) c = 0;
                // The length arrives high byte first: 0x01 then 0x2C gives 1 * 256 + 44 = 300.
                length_ = (length_ << 8) | c;
                if (--length_left_ == 0) begin_payload();
                return;
            case Phase::mask:
                if (--mask_left_ == 0) begin_payload();
                return;
            case Phase::payload:
                if (close_frame_) close_code_byte(c);
                // length_ is at least 1 here, because begin_payload() skips this phase for empty
                // frames; a decrement from 0 would wrap round and swallow the rest of the stream.
                if (--length_ == 0) begin_frame();
                return;
        }
    }

    // A close code is two bytes, high byte first. 0x14 0x00 is 5120 and becomes 0x03 0xED, which
    // is 3 * 256 + 237 = 1005. 0x13 0x87 is 4999 and stays as it is; 0x13 0x88 is 5000, the first
    // code past the permitted range.
    void close_code_byte(unsigned char& c) {
        if (payload_seen_ == 0) {
            high_ = &c;
            if (c >= 0x14) {  // 5120 and up whatever follows
                c = 0x03;
                refused_code_ = true;
            }
        } else if (payload_seen_ == 1) {
            if (refused_code_) {
                c = 0xED;  // 1005
            } else if (high_ && *high_ == 0x13 && c >= 0x88) {  // 5000 to 5119
                *high_ = 0x03;
                c = 0xED;
            }
            high_ = nullptr;
        }
        ++payload_seen_;
    }

    void begin_frame() {
        phase_ = Phase::header;
        header_seen_ = 0;
        zero_length_ = false;
        high_ = nullptr;
    }
    // Runs twice for a masked frame: the first call diverts to the mask bytes, the second comes
    // once they are counted off. The mask is skipped, not applied to the payload.
    void begin_payload() {
        if (mask_left_ > 0 && phase_ != Phase::mask) {
            phase_ = Phase::mask;
            return;
        }
        payload_seen_ = 0;
        refused_code_ = false;
        // An empty frame has no payload byte to wait for, so the next byte is already a new
        // header.
        if (length_ == 0) {
            begin_frame();
        } else {
            phase_ = Phase::payload;
        }
    }

    Phase phase_ = Phase::upgrade_answer;
    std::size_t matched_ = 0;
    unsigned header_seen_ = 0;
    bool close_frame_ = false;
    unsigned mask_left_ = 0;
    unsigned length_left_ = 0;
    // Built up while the length bytes arrive, then counted down as the payload bytes still to
    // come.
    std::uint64_t length_ = 0;
    bool zero_length_ = false;
    std::uint64_t payload_seen_ = 0;
    bool refused_code_ = false;
    // The first code byte while it is still in the buffer being scanned.
    unsigned char* high_ = nullptr;
};

// The transport under the WebSocket layer, with a FrameWatch on what it reads.
template <class Next>
class Watched {
public:
    using executor_type = typename Next::executor_type;

    // Passes its arguments straight to the wrapped stream: an executor for plain TCP, an executor
    // and a TLS context for TLS.
    template <class... Args>
    explicit Watched(Args&&... args) : next_(std::forward<Args>(args)...) {}

    executor_type get_executor() noexcept { return next_.get_executor(); }
    Next& next_layer() noexcept { return next_; }
    const Next& next_layer() const noexcept { return next_; }

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        // Starts the real read with a handler of its own in between. The bytes are scanned once
        // they are in the caller's buffers but before the caller's handler runs, so the WebSocket
        // layer sees only the rewritten ones. Over TLS the wrapped stream is the TLS one, so the
        // scan works on decrypted data.
        return asio::async_initiate<Token, void(error_code, std::size_t)>(
            [this](auto handler, const MutableBuffers& into) {
                // Keeps the in-between handler on the executor of the original one. Without the
                // binding, that association would be lost and the completion could run elsewhere.
                auto executor = asio::get_associated_executor(handler, next_.get_executor());
                next_.async_read_some(
                    into, asio::bind_executor(executor, [this, into, handler = std::move(handler)](
                                                            error_code ec, std::size_t n) mutable {
                        // Only the first n bytes are new, and they may span several buffers: with
                        // pieces of 10 and 20 bytes and n = 15, the scan covers 10 bytes of the
                        // first and 5 of the second.
                        std::size_t left = n;
                        for (auto it = asio::buffer_sequence_begin(into); left > 0 && it != asio::buffer_sequence_end(into); ++it) {
                            asio::mutable_buffer piece(*it);
                            const std::size_t take = std::min(left, piece.size());
                            watch_.scan(static_cast<unsigned char*>(piece.data()), take);
                            left -= take;
                        }
                        std::move(handler)(ec, n);
                    }));
            },
            token, buffers);
    }

    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        // Outgoing bytes are not watched.
        return next_.async_write_some(buffers, std::forward<Token>(token));
    }

private:
    Next next_;
    FrameWatch watch_;
};

// Beast looks for a teardown function that fits the stream type under it and has none for this
// wrapper. These two overloads, the blocking and the asynchronous one, pass the call on to the
// wrapped stream; the using-declaration brings in Beast's own overloads for it.
template <class Next>
void teardown(beast::role_type role, Watched<Next>& stream, error_code& ec) {
    using beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

template <class Next, class Handler>
void async_teardown(beast::role_type role, Watched<Next>& stream, Handler&& handler) {
    using beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

// Implements the transport for both schemes; the TLS steps are compiled only where Tls is true,
// since a plain socket lacks those calls.
template <bool Tls>
struct Connection final : WebSocket::Impl {
    using Transport = std::conditional_t<Tls, ssl::stream<tcp::socket>, tcp::socket>;
    using Next = Watched<Transport>;

    Connection(asio::any_io_executor executor, const WsOptions& opts, std::shared_ptr<ssl::context> context)
        requires Tls
        : Impl(executor, opts), tls_context(std::move(context)), ws(strand, *tls_context) {}
    Connection(asio::any_io_executor executor, const WsOptions& opts)
        requires(!Tls)
        : Impl(executor, opts), ws(strand) {}

    // Declared before ws because members are initialised in declaration order and the TLS stream
    // is built from this context.
    std::shared_ptr<ssl::context> tls_context;
    websocket::stream<Next> ws;

    // Reaches the TCP socket through the wrapper and, where present, the TLS stream, as each of
    // these layers offers next_layer().
    tcp::socket& socket() override { return beast::get_lowest_layer(ws); }

    Task<error_code> handshake(const Target& target, const WsHeaders& headers,
                               websocket::response_type& response) override {
        error_code ec;
        if constexpr (Tls) {
            // The first next_layer() gives the watching wrapper, the second the TLS stream inside
            // it.
            Transport& tls = ws.next_layer().next_layer();
            SSL* handle = tls.native_handle();
            // Host-name (or IP) verification by OpenSSL during the chain check.
            if (target.ip) {
                // An address is matched against the certificate's IP entries, not its host names.
                // The call returns 0 if the text does not parse as an address.
                if (!X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), target.host.c_str()))
                    co_return asio::error::invalid_argument;
            } else {
                // A wildcard must stand for a whole label: *.example.com may match, f*.example.com
                // may not. Of the two calls below, the first sets the name the certificate must
                // bear and the second sends it to the server as SNI, which lets a shared server
                // pick the right certificate.
                SSL_set_hostflags(handle, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
                if (!SSL_set1_host(handle, target.host.c_str()) ||
                    !SSL_set_tlsext_host_name(handle, target.host.c_str()))
                    co_return asio::error::invalid_argument;
            }
            tls.set_verify_mode(ssl::verify_peer);
            co_await tls.async_handshake(ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                // The error code says only that the handshake failed. If the certificate was the
                // cause, OpenSSL holds the exact reason, such as an expired certificate, and
                // open_steps() adds it to the message.
                long verify = SSL_get_verify_result(handle);
                if (verify != X509_V_OK) tls_detail = X509_verify_cert_error_string(verify);
                co_return ec;
            }
        }
        // The headers are captured by copy, as the stream keeps this callback. insert() adds a
        // field without replacing one of the same name, so repeated headers are all sent.
        ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
            for (const auto& [name, value] : headers) request.insert(name, value);
        }));
        // Zero lifts Beast's default limit on message size.
        ws.read_message_max(0);
        co_await ws.async_handshake(response, target.host_header, target.request_target,
                                    asio::redirect_error(asio::use_awaitable, ec));
        // With max_message_bytes 100 and max_frame_bytes 50 the limit becomes 101, so a message of
        // 101 bytes still reaches the read loop, which reports it as too_large instead of losing
        // the connection.
        if (!ec) {
            // The watchdog bounds the opening; this bounds the closing handshake.
            ws.set_option(websocket::stream_base::timeout{options.handshake_timeout, websocket::stream_base::none(), false});
            // The read loop skips over-size messages; a frame announcing past the frame cap is
            // refused by the layer at its header, with Close 1009, instead of being read to its
            // end. Set once open: the opening is bounded by the watchdog alone.
            ws.read_message_max(std::max(options.max_frame_bytes, options.max_message_bytes + 1));
        }
        co_return ec;
    }

    // Not a coroutine: it returns the stream's own task, which refers to buffer and ec, so both
    // must outlive the wait. The same holds for ec in the write functions below.
    Task<std::size_t> read_some(beast::flat_buffer& buffer, std::size_t limit, error_code& ec) override {
        return ws.async_read_some(buffer, limit, asio::redirect_error(asio::use_awaitable, ec));
    }
    bool message_done() const override { return ws.is_message_done(); }
    bool got_text() const override { return ws.got_text(); }

    Task<std::size_t> write(bool text, asio::const_buffer data, error_code& ec) override {
        // The text or binary mode is a setting of the stream, so it is set again for each message.
        // The writing flag in send() keeps another send from changing it before this write is
        // done.
        ws.text(text);
        return ws.async_write(data, asio::redirect_error(asio::use_awaitable, ec));
    }
    Task<void> write_ping(const websocket::ping_data& payload, error_code& ec) override {
        return ws.async_ping(payload, asio::redirect_error(asio::use_awaitable, ec));
    }
    void start_close(const websocket::close_reason& reason, std::function<void(error_code)> done) override {
        ws.async_close(reason, std::move(done));
    }
    websocket::close_reason close_reason() const override { return ws.reason(); }
    void set_control_callback(std::function<void(websocket::frame_type, std::string_view)> callback) override {
        ws.control_callback([callback = std::move(callback)](websocket::frame_type kind, beast::string_view payload) {
            callback(kind, std::string_view(payload.data(), payload.size()));
        });
    }
};

// Sets up the connection object without any network traffic. Failures to load certificates come
// back as text, which connect() turns into a failed result.
std::expected<std::shared_ptr<WebSocket::Impl>, std::string> make_connection(asio::any_io_executor executor, bool tls,
                                                                             const WsOptions& options) {
    if (!tls) return std::make_shared<Connection<false>>(executor, options);
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    error_code ec;
    context->set_default_verify_paths(ec);
    if (ec) return std::unexpected("cannot load the system's trusted certificates: " + ec.message());
    // Added to the system's authorities, not used in place of them.
    if (!options.extra_ca_pem.empty()) {
        context->add_certificate_authority(asio::buffer(options.extra_ca_pem), ec);
        if (ec) return std::unexpected("invalid extra certificate authority: " + ec.message());
    }
    SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
    context->set_verify_mode(ssl::verify_peer);
    return std::make_shared<Connection<true>>(executor, options, std::move(context));
}

// Bridges the caller's task and the connection's strand. The opening runs detached and reports
// through a channel, so cancelling the caller ends only this wait. wrap builds the public handle,
// and is called only after a successful opening.
Task<WebSocket::ConnectResult> await_open(std::shared_ptr<WebSocket::Impl> impl, Target target, WsHeaders headers,
                                          std::function<std::shared_ptr<WebSocket>(std::shared_ptr<WebSocket::Impl>)> wrap) {
    auto executor = co_await asio::this_coro::executor;
    auto done = std::make_shared<OpenedChannel>(executor, 1);
    auto opening = WebSocket::Impl::open(impl, std::move(target), std::move(headers), done);
    asio::co_spawn(impl->strand, std::move(opening), asio::detached);
    // as_tuple delivers an error as a value instead of throwing, so a cancelled wait can be
    // handled right here.
    auto [ec, opened] = co_await done->async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) {
        // This task was cancelled: close the socket, which ends the attempt.
        impl->abandon();
        co_return std::unexpected(WsConnectError{WsConnectError::Kind::failed, 0, "connect abandoned"});
    }
    // The opening has already ended by itself, so there is nothing to abandon; the object goes
    // away with its last shared_ptr.
    if (!opened) co_return std::unexpected(std::move(opened.error()));
    co_return wrap(std::move(impl));
}

}  // namespace

Task<WebSocket::ConnectResult> WebSocket::connect(Runtime& runtime, std::string_view url, const WsHeaders& headers) {
    // A local is enough: the overload called here is no coroutine and copies the options into the
    // connection before it returns the task.
    WsOptions options;
    return connect(runtime, url, headers, options);
}

// Does its checks and setup before it returns, so runtime, url and options are not used once the
// task exists; await_open() takes its arguments by value. A bad argument still gives a task, one
// that completes with the error.
Task<WebSocket::ConnectResult> WebSocket::connect(Runtime& runtime, std::string_view url, const WsHeaders& headers,
                                                  const WsOptions& options) {
    using Kind = WsConnectError::Kind;
    auto parsed = parse_url(url);
    if (!parsed || !parsed->host || parsed->host->empty())
        return ready<ConnectResult>(std::unexpected(WsConnectError{Kind::invalid_url, 0, "not a URL with a host"}));
    // Checked here because the decorator later inserts names and values into the request as they
    // are.
    for (const auto& [name, value] : headers) {
        if (!ws_header_name_valid(name) || !ws_header_value_valid(value))
            return ready<ConnectResult>(
                std::unexpected(WsConnectError{Kind::invalid_header, 0, "header " + name + " cannot be sent"}));
    }
    if (parsed->scheme != "ws" && parsed->scheme != "wss")
        return ready<ConnectResult>(
            std::unexpected(WsConnectError{Kind::failed, 0, "not a WebSocket URL (scheme " + parsed->scheme + ")"}));

    Target target;
    target.tls = parsed->scheme == "wss";
    target.ip = parsed->host_kind == HostKind::ipv4 || parsed->host_kind == HostKind::ipv6;
    target.host = *parsed->host;
    // Drops the brackets, which belong to the URL and the Host header but not to name resolution
    // or the certificate check: "[::1]" has 5 characters, and substr(1, 3) gives "::1".
    if (parsed->host_kind == HostKind::ipv6) target.host = target.host.substr(1, target.host.size() - 2);
    // default_port() is evaluated and dereferenced even when the URL names a port, so this must
    // stay below the scheme check.
    target.port = std::to_string(parsed->port.value_or(*default_port(parsed->scheme)));
    target.host_header = *parsed->host + (parsed->port ? ":" + std::to_string(*parsed->port) : "");
    target.request_target = parsed->pathname();
    if (parsed->query) target.request_target += "?" + *parsed->query;

    auto impl = make_connection(runtime.executor(), target.tls, options);
    if (!impl) return ready<ConnectResult>(std::unexpected(WsConnectError{Kind::failed, 0, impl.error()}));
    auto wrap = [](std::shared_ptr<Impl> opened) { return std::shared_ptr<WebSocket>(new WebSocket(std::move(opened))); };
    return await_open(std::move(*impl), std::move(target), headers, wrap);
}

// The connection object may live on after this, held by its running coroutines and posted handlers
// until they finish.
WebSocket::~WebSocket() { impl_->abandon(); }

Task<std::expected<WsMessage, WsError>> WebSocket::read() {
    // A copy of its own, because the handle may be destroyed while this read waits; abandon() then
    // closes the inbox and the wait ends with an error.
    auto impl = impl_;
    {
        // The lock is confined to this block: a mutex must not be held across a co_await, which
        // may resume on another thread. Without the early return, a read after the end would wait
        // on an inbox that gets no more items.
        std::lock_guard guard(impl->end_lock);
        if (impl->end) co_return std::unexpected(*impl->end);
    }
    auto [ec, item] = co_await impl->inbox.async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return std::unexpected(failure(WsError::Kind::cancelled, "read cancelled"));
    if (!item) {
        std::lock_guard guard(impl->end_lock);
        impl->end = item.error();
    }
    co_return std::move(item);
}

// Returns nullopt when no item is waiting. The lock can be held throughout here, since
// try_receive() does not suspend and runs its handler within the call.
std::optional<std::expected<WsMessage, WsError>> WebSocket::try_read() {
    std::lock_guard guard(impl_->end_lock);
    if (impl_->end) return Item(std::unexpect, *impl_->end);
    std::optional<Item> out;
    impl_->inbox.try_receive([&out](error_code ec, Item item) {
        if (!ec) out.emplace(std::move(item));
    });
    if (out && !*out) impl_->end = out->error();
    return out;
}

// Runs the send on the strand and brings the result back to the caller's executor. The text moves
// into the job and the shared_ptr goes along, so neither the caller's string nor the handle has to
// outlive the call.
Task<std::expected<void, WsError>> WebSocket::send_text(std::string text) {
    Job job{.kind = Job::Kind::text, .text = std::move(text)};
    return asio::co_spawn(impl_->strand, Impl::send(impl_, std::move(job)), asio::use_awaitable);
}

Task<std::expected<void, WsError>> WebSocket::send_binary(std::vector<std::uint8_t> bytes) {
    Job job{.kind = Job::Kind::binary, .bytes = std::move(bytes)};
    return asio::co_spawn(impl_->strand, Impl::send(impl_, std::move(job)), asio::use_awaitable);
}

Task<std::expected<void, WsError>> WebSocket::ping(std::string_view payload) {
    // Checked before the job is made, because the fixed-size ping_data that send() builds throws
    // when the text does not fit.
    if (payload.size() > websocket::ping_data::static_capacity)
        return ready<SendResult>(std::unexpected(failure(WsError::Kind::failed, "ping payload longer than 125 bytes")));
    Job job{.kind = Job::Kind::ping, .text = std::string(payload)};
    return asio::co_spawn(impl_->strand, Impl::send(impl_, std::move(job)), asio::use_awaitable);
}

Task<std::expected<void, WsError>> WebSocket::close(std::optional<std::uint16_t> code, std::string_view reason) {
    if (code && !sendable_close_code(*code))
        return ready<SendResult>(std::unexpected(failure(WsError::Kind::failed, fmt::format("close code {} cannot be sent", *code))));
    // A control frame carries at most 125 bytes and the code takes two of them, which leaves 123
    // for the reason.
    if (reason.size() > websocket::reason_string::static_capacity || (!code && !reason.empty()))
        return ready<SendResult>(std::unexpected(failure(WsError::Kind::failed, "invalid close reason")));
    Job job{.kind = Job::Kind::close, .text = std::string(reason), .code = code};
    // A second close() passes these checks but is then refused by send(), which finds close_sent
    // already set.
    return asio::co_spawn(impl_->strand, Impl::send(impl_, std::move(job)), asio::use_awaitable);
}

// Unlike close(), this sends no Close frame: the socket is simply closed, and the reader sees
// shut_down as the end.
void WebSocket::shutdown() { impl_->shutdown(); }

}  // namespace orvane
