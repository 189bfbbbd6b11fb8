/*
 * Runs an HTTP and WebSocket server on loopback with blocking calls: one thread accepts, and each
 * accepted connection gets a thread of its own. That thread reads a request, records it, copies
 * the matching handler under the state's mutex and calls it with the mutex released. A WebSocket
 * handler stays on the connection's thread, while a second thread runs the connection's
 * io_context; calls pass work to it as coroutines and wait, and received frames come back through
 * a queue. With TLS, a throwaway authority and server certificate are made in memory before
 * listening starts. Shutdown has a fixed order: set the stop flag, wake the acceptor, join it,
 * abort the open connections, then join their threads.
 */
#include "fake_service.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace orvane::fake {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string_view reason(int status) {
    auto r = http::obsolete_reason(static_cast<http::status>(status));
    return r.empty() ? std::string_view("Status") : std::string_view(r.data(), r.size());
}

// ---------------------------------------------------------------------------------------------
// Test certificates: an authority of the service's own and a server certificate it signs.

struct Pki {
    // The authority's private key is not kept: it is freed when make_pki returns, so nothing more
    // can be signed by this authority. Clients get ca_pem; the other two go to the server's TLS
    // context.
    std::string ca_pem;
    std::string cert_pem;
    std::string key_pem;
};

// One deleter with an overload per OpenSSL type, so the objects made so far are freed when require
// throws halfway through.
struct OpenSslFree {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
using X509Ptr = std::unique_ptr<X509, OpenSslFree>;
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using BioPtr = std::unique_ptr<BIO, OpenSslFree>;

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("cannot make the test certificate: ") + what);
}

KeyPtr make_key() {
    KeyPtr key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key");
    return key;
}

// Returns the certificate unsigned, because the signature covers the extensions and the caller
// still has to add them. A null issuer makes the certificate name itself as its issuer, as a root
// does.
X509Ptr make_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer) {
    X509Ptr cert(X509_new());
    require(cert != nullptr, "certificate");
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    std::uint64_t serial = 0;
    require(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1, "serial");
    // The shift clears the top bit, leaving a random 63-bit serial that is positive and fits eight
    // bytes in DER.
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial >> 1);
    // Valid from one hour ago, so a client whose clock runs a little behind still accepts it; the
    // end is seven days (604800 seconds) from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    // This pointer belongs to the certificate and must not be freed. Entries added through it
    // change the subject in place, so the issuer line below already sees the common name.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(cert.get(), key);
    return cert;
}

// The context lets the text values refer to both certificates: "hash" is computed from the
// subject's public key, and "keyid" is copied from the issuer's subject key identifier. So the key
// must be set first, and the issuer must have its identifier before a certificate under it asks
// for "keyid".
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    require(extension != nullptr, "extension");
    // X509_add_ext stores a copy, which is why the extension is freed here afterwards.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

template <class Write>
std::string to_pem(Write write) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    require(bio && write(bio.get()), "PEM");
    char* data = nullptr;
    // The data pointer leads into the BIO's own memory, so the bytes are copied into a string
    // before the BIO is freed on return.
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// Makes the authority first and signs it with its own key, then makes the server certificate and
// signs it with the authority's key. Each signature comes after the last extension, since a later
// change would invalidate it. The first name also becomes the common name, hence the check for an
// empty list.
Pki make_pki(const std::vector<std::string>& names) {
    require(!names.empty(), "no names");
    KeyPtr ca_key = make_key();
    X509Ptr ca = make_certificate(ca_key.get(), "Orvane fake service test authority", nullptr);
    add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    require(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "signing the authority");

    KeyPtr key = make_key();
    X509Ptr cert = make_certificate(key.get(), names.front(), ca.get());
    std::string alt_names;
    for (const auto& name : names) {
        error_code ec;
        asio::ip::make_address(name, ec);
        alt_names += (alt_names.empty() ? "" : ",") + std::string(ec ? "DNS:" : "IP:") + name;
    }
    add_extension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), ca.get(), NID_subject_alt_name, alt_names);
    add_extension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid");
    require(X509_sign(cert.get(), ca_key.get(), EVP_sha256()) > 0, "signing the certificate");

    Pki pki;
    pki.ca_pem = to_pem([&](BIO* b) { return PEM_write_bio_X509(b, ca.get()) == 1; });
    pki.cert_pem = to_pem([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()) == 1; });
    pki.key_pem = to_pem(
        [&](BIO* b) { return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1; });
    return pki;
}

// ---------------------------------------------------------------------------------------------

// One accepted connection. Its own io_context runs (on a thread of the WebSocket side) only
// while a WebSocket is open; HTTP is served with blocking calls.
struct Connection {
    // Declared before the sockets so that it is destroyed after them; they are bound to this
    // context.
    asio::io_context io;
    // The accepting thread fills exactly one of plain and tls before the connection is served, and
    // lowest() relies on that.
    std::optional<tcp::socket> plain;
    std::optional<ssl::stream<tcp::socket>> tls;
    // Guards io_running, which tells abort(), called from another thread, whether the socket is in
    // the hands of a running io thread.
    std::mutex lock;
    bool io_running = false;

    tcp::socket& lowest() { return plain ? *plain : tls->next_layer(); }

    void shutdown_now() {
        // The error is dropped on purpose: the peer may have closed the connection already, and
        // then there is nothing left to do.
        error_code ec;
        lowest().shutdown(tcp::socket::shutdown_both, ec);
    }

    // Shuts the TCP connection down, which ends whatever the connection waits on.
    void abort() {
        std::lock_guard g(lock);
        if (io_running) {
            // Asio sockets may not be used from two threads at once, so while the io thread runs
            // the shutdown is queued there, between its other operations.
            asio::post(io, [this] { shutdown_now(); });
        } else {
            shutdown_now();
        }
    }
};

// Returns true only when the connection can carry another request. Raw, endless and held replies,
// as well as failed writes, return false, and the serving loop then ends the connection.
template <class Stream>
bool write_reply(Stream& stream, const Reply& reply, bool keep_alive) {
    if (reply.raw) {
        error_code ec;
        asio::write(stream, asio::buffer(*reply.raw), ec);
        return false;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reason(reply.status)) + "\r\n";
    bool has_type = false;
    for (const auto& [k, v] : reply.headers) {
        head += k + ": " + v + "\r\n";
        // Header names are case-insensitive, so a handler's "content-type" also counts and no
        // second default is added.
        has_type = has_type || lower(k) == "content-type";
    }
    if (!has_type) head += "Content-Type: text/plain\r\n";
    // Without a Content-Length the client can tell the end of the body only by the connection
    // closing, so an endless reply cannot keep it alive.
    keep_alive = keep_alive && !reply.endless;
    if (!reply.endless)
        head += "Content-Length: " + std::to_string(reply.announced_length.value_or(reply.body.size())) + "\r\n";
    head += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    error_code ec;
    // The head goes out in a write of its own, so during body_delay the client already has the
    // status and headers and waits for the body.
    asio::write(stream, asio::buffer(head), ec);
    if (ec) return false;
    if (reply.body_delay.count() > 0) std::this_thread::sleep_for(reply.body_delay);
    // An empty body is left out of the loop: writing nothing succeeds without touching the socket,
    // so the loop would never end.
    if (reply.endless) {
        // Ends only when a write fails: the client went away or the service stopped.
        while (!reply.body.empty() && !ec) asio::write(stream, asio::buffer(reply.body), ec);
        return false;
    }
    asio::write(stream, asio::buffer(reply.body), ec);
    if (reply.hold) {
        if (!ec) reply.hold();
        return false;
    }
    return !ec;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The server's side of a WebSocket.

struct WsConnection::Impl {
    // The part that does not depend on the stream type, so WsConnection can hold a plain or a TLS
    // connection behind one pointer. The handler's thread calls in; the coroutines below run on
    // io_thread.
    Impl(Connection& c, Request r) : conn(c), request(std::move(r)) {}
    virtual ~Impl() = default;

    Connection& conn;
    Request request;
    // Moves from pending to open on a successful accept, or to over on a refusal or a failed
    // accept, and never back. A lost or closed connection stays open here; later sends then report
    // false from the failed operation.
    enum class Phase { pending, open, over } phase = Phase::pending;
    // Keeps io.run() from returning while no operation is pending, as between two sends of a
    // handler.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread io_thread;
    bool reading = false;

    // Guards events and end_taken; the io thread appends events and the handler's thread removes
    // them.
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<WsEvent> events;
    bool end_taken = false;

    virtual void refuse(int status, std::string body) = 0;
    virtual bool accept() = 0;
    // The strings are taken by value so that they live in the coroutine's frame until the
    // asynchronous operation is done.
    virtual asio::awaitable<bool> write(bool text, std::string data) = 0;
    virtual asio::awaitable<bool> ping(std::string payload) = 0;
    virtual asio::awaitable<bool> close(std::optional<std::uint16_t> code, std::string reason) = 0;
    virtual asio::awaitable<void> read_loop() = 0;

    // Accepts a pending upgrade on first use, which is how sending or reading works without an
    // explicit accept(). After a refusal it gives false.
    bool open() { return phase == Phase::open || (phase == Phase::pending && accept()); }

    void push(WsEvent event) {
        {
            std::lock_guard g(lock);
            events.push_back(std::move(event));
        }
        arrived.notify_all();
    }

    void start_io() {
        // The guard must exist before the thread starts, or run() could find no work and return at
        // once.
        work.emplace(conn.io.get_executor());
        {
            std::lock_guard g(conn.lock);
            conn.io_running = true;
        }
        io_thread = std::thread([this] { conn.io.run(); });
    }

    // Closes the socket on the io thread, lets every pending operation finish and joins.
    void stop_io() {
        // No thread was started if the upgrade was never accepted, so there is nothing to stop.
        if (!io_thread.joinable()) return;
        // Closing the socket makes a pending read or write complete with an error, so its
        // coroutine can finish. With the guard released as well, run() returns once the last one
        // is done and the join can succeed.
        asio::post(conn.io, [this] {
            error_code ec;
            conn.lowest().close(ec);
        });
        work.reset();
        io_thread.join();
        std::lock_guard g(conn.lock);
        conn.io_running = false;
    }

    // Blocks the calling thread until the coroutine has finished on the io thread. Called from the
    // io thread itself it would wait forever.
    bool run(asio::awaitable<bool> op) {
        auto done = asio::co_spawn(conn.io, std::move(op), asio::use_future);
        return done.get();
    }

    // Does for a plain function what run() does for a coroutine. The lambda may capture by
    // reference because this call waits for it.
    void on_io(std::function<void()> fn) {
        std::promise<void> done;
        asio::post(conn.io, [&] {
            fn();
            done.set_value();
        });
        done.get_future().wait();
    }
};

namespace {

template <class Stream>
struct WsSide final : WsConnection::Impl {
    WsSide(Connection& c, Stream& s, Request r, http::request<http::string_body> up)
        : Impl(c, std::move(r)), stream(s), upgrade(std::move(up)), ws(s) {}
    // The io thread is stopped here and not in the base destructor, because unfinished coroutines
    // use ws, a member of this class that is gone by the time the base is destroyed.
    ~WsSide() override { stop_io(); }

    Stream& stream;
    http::request<http::string_body> upgrade;
    // Wraps a reference, so the stream stays owned by the Connection and the blocking code can go
    // on using it, for instance to refuse.
    websocket::stream<Stream&> ws;

    void refuse(int status, std::string body) override {
        if (phase != Phase::pending) return;
        phase = Phase::over;
        Reply reply{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body), {}};
        write_reply(stream, reply, false);
    }

    bool accept() override {
        if (phase != Phase::pending) return phase == Phase::open;
        // Allows five seconds for the opening and closing handshakes, with no idle limit and no
        // automatic Pings. A silent connection therefore stays up until the handler or the client
        // acts.
        ws.set_option(websocket::stream_base::timeout{std::chrono::seconds(5), websocket::stream_base::none(), false});
        // Beast calls this on the io thread during a read, so control frames are queued in order
        // with the messages around them, and none are seen before the first next(). The payload
        // view is valid only during the call, hence the copy.
        ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            WsEvent event;
            event.data.assign(payload.data(), payload.size());
            switch (kind) {
                case websocket::frame_type::ping: event.kind = WsEvent::Kind::ping; break;
                case websocket::frame_type::pong: event.kind = WsEvent::Kind::pong; break;
                case websocket::frame_type::close:
                    event.kind = WsEvent::Kind::close;
                    if (ws.reason().code != websocket::close_code::none)
                        event.code = static_cast<std::uint16_t>(ws.reason().code);
                    break;
            }
            push(std::move(event));
        });
        error_code ec;
        // The upgrade request was already read from the socket by the HTTP loop, so it is handed
        // over here. This blocking call comes before start_io(), while this thread is still the
        // only one using the stream.
        ws.accept(upgrade, ec);
        if (ec) {
            phase = Phase::over;
            return false;
        }
        phase = Phase::open;
        start_io();
        return true;
    }

    asio::awaitable<bool> write(bool text, std::string data) override {
        error_code ec;
        ws.text(text);
        co_await ws.async_write(asio::buffer(data), asio::redirect_error(asio::use_awaitable, ec));
        co_return !ec;
    }

    asio::awaitable<bool> ping(std::string payload) override {
        error_code ec;
        // Control frames carry at most 125 bytes, and ping_data throws for a longer payload; the
        // exception reaches the caller through run()'s future.
        websocket::ping_data data(payload.data(), payload.size());
        co_await ws.async_ping(data, asio::redirect_error(asio::use_awaitable, ec));
        co_return !ec;
    }

    asio::awaitable<bool> close(std::optional<std::uint16_t> code, std::string reason_text) override {
        error_code ec;
        websocket::close_reason reason;
        // Without a code the Close frame is sent empty, so a reason text given alone does not go
        // out.
        if (code) reason.code = *code;
        reason.reason.assign(reason_text.data(), reason_text.size());
        co_await ws.async_close(reason, asio::redirect_error(asio::use_awaitable, ec));
        co_return !ec;
    }

    asio::awaitable<void> read_loop() override {
        for (;;) {
            beast::flat_buffer buffer;
            error_code ec;
            co_await ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                // Any read error ends the loop, an orderly close included. The default event has
                // the kind ended, and it is the last one this loop pushes.
                push(WsEvent{});
                co_return;
            }
            WsEvent event;
            event.kind = ws.got_text() ? WsEvent::Kind::text : WsEvent::Kind::binary;
            event.data = beast::buffers_to_string(buffer.data());
            push(std::move(event));
        }
    }
};

}  // namespace

WsConnection::WsConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WsConnection::~WsConnection() = default;

const Request& WsConnection::request() const { return impl_->request; }

void WsConnection::refuse(int status, std::string body) { impl_->refuse(status, std::move(body)); }

bool WsConnection::accept() { return impl_->accept(); }

bool WsConnection::send_text(std::string_view text) {
    return impl_->open() && impl_->run(impl_->write(true, std::string(text)));
}

bool WsConnection::send_texts(std::span<const std::string> texts) {
    if (!impl_->open()) return false;
    // The lambda captures nothing and gets its data as parameters, which are kept in the
    // coroutine's frame. The span's strings stay valid because run() blocks the caller until all
    // are written.
    auto writing = [](Impl* impl, std::span<const std::string> all) -> asio::awaitable<bool> {
        for (const std::string& text : all) {
            std::string copy = text;
            bool written = co_await impl->write(true, std::move(copy));
            // Stops at the first failure; the texts before it have already been sent.
            if (!written) co_return false;
        }
        co_return true;
    };
    return impl_->run(writing(impl_.get(), texts));
}

bool WsConnection::send_binary(std::string_view bytes) {
    return impl_->open() && impl_->run(impl_->write(false, std::string(bytes)));
}

bool WsConnection::ping(std::string_view payload) {
    return impl_->open() && impl_->run(impl_->ping(std::string(payload)));
}

bool WsConnection::close(std::optional<std::uint16_t> code, std::string_view reason) {
    return impl_->open() && impl_->run(impl_->close(code, std::string(reason)));
}

// The read loop starts on the first call and then goes on by itself, so later frames queue up
// between calls. Once ended has been taken, further calls return it again at once instead of
// waiting out the timeout.
std::optional<WsEvent> WsConnection::next(std::chrono::milliseconds timeout) {
    if (!impl_->open()) return WsEvent{};
    if (!impl_->reading) {
        impl_->reading = true;
        asio::co_spawn(impl_->conn.io, impl_->read_loop(), asio::detached);
    }
    std::unique_lock g(impl_->lock);
    if (!impl_->arrived.wait_for(g, timeout, [&] { return !impl_->events.empty() || impl_->end_taken; }))
        return std::nullopt;
    if (impl_->events.empty()) return WsEvent{};
    WsEvent event = std::move(impl_->events.front());
    impl_->events.pop_front();
    if (event.kind == WsEvent::Kind::ended) impl_->end_taken = true;
    return event;
}

// One deadline covers all the skipped events: with 100 ms given and an event after 60 ms, the next
// wait gets 40 ms. A negative rest is raised to zero, which still takes events that are already
// queued.
bool WsConnection::wait_ended(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        auto event = next(std::max(left, std::chrono::milliseconds(0)));
        if (!event) return false;
        if (event->kind == WsEvent::Kind::ended) return true;
    }
}

void WsConnection::hold() {
    if (!impl_->open()) return;
    // POLLRDHUP reports the peer closing its side, while incoming data does not wake the poll
    // because POLLIN is not asked for. A local shutdown, as abort() makes when the service stops,
    // wakes it too.
    pollfd watch{impl_->conn.lowest().native_handle(), POLLRDHUP, 0};
    // A signal can interrupt the wait; only that case starts it again.
    while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
    }
}

// After an accept the io thread works on the socket, so the shutdown has to run there; before it,
// the handler's thread is the only user.
void WsConnection::drop() {
    if (impl_->io_thread.joinable()) {
        impl_->on_io([this] { impl_->conn.shutdown_now(); });
    } else {
        impl_->conn.shutdown_now();
    }
}

// ---------------------------------------------------------------------------------------------

struct FakeService::State {
    // Never run: it only backs the acceptor and the destructor's wake-up socket, both used with
    // blocking calls.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::uint16_t port = 0;
    std::optional<ssl::context> tls;
    std::string ca_pem;
    // Guards the routes, handlers, recorded requests, connection table and stop flag. The port,
    // TLS context and authority certificate need no lock, as they are set before the accepting
    // thread starts.
    mutable std::mutex lock;
    std::map<std::pair<std::string, std::string>, Handler> routes;
    std::map<std::string, WsHandler> websockets;
    std::vector<Request> received;
    // Each connection's thread, and the connection itself while it is served. A connection that
    // ends closes its socket and frees its io_context at once, on its own thread; the thread is
    // joined by the next accept (or at the end), so neither descriptors nor threads pile up over
    // a long session.
    struct Served {
        std::jthread thread;
        std::shared_ptr<Connection> conn;
    };
    std::map<std::uint64_t, Served> served;
    std::vector<std::uint64_t> ended;
    std::uint64_t next_id = 0;
    std::jthread accept_thread;
    bool stopping = false;

    template <class Stream>
    void serve(Connection& conn, Stream& stream) {
        error_code ec;
        // Lives across requests because a read may take in the first bytes of the next request,
        // which must not be lost.
        beast::flat_buffer buffer;
        for (;;) {
            http::request<http::string_body> raw;
            http::read(stream, buffer, raw, ec);
            if (ec) return;
            Request req;
            req.method = std::string(raw.method_string());
            req.target = std::string(raw.target());
            // A target of "/a?x=1" gives the path "/a" and the query "x=1". With no question mark,
            // find returns npos and substr takes the whole target as the path.
            auto q = req.target.find('?');
            req.path = req.target.substr(0, q);
            req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
            for (const auto& field : raw) {
                // Names are lowered here because Request::header and has_header compare exactly.
                req.headers.emplace_back(lower(std::string(field.name_string())), std::string(field.value()));
            }
            req.body = raw.body();
            // The handlers are copied under the lock and called after it is released. A handler
            // can therefore call route() or requests() without deadlock, and replacing a route
            // leaves a running call alone.
            Handler handler;
            WsHandler ws_handler;
            {
                std::lock_guard g(lock);
                // Recorded before the answer, so a client that has its reply can already find the
                // request in requests().
                received.push_back(req);
                if (websocket::is_upgrade(raw)) {
                    if (auto it = websockets.find(req.path); it != websockets.end()) ws_handler = it->second;
                }
                if (auto it = routes.find({req.method, req.path}); it != routes.end()) handler = it->second;
            }
            // An upgrade request with no WebSocket handler for its path falls through to the
            // ordinary routes.
            if (ws_handler) {
                // Leaving this block destroys the connection object, which joins its io thread.
                // The shutdown in run() therefore has the socket to itself again.
                WsConnection connection(std::make_unique<WsSide<Stream>>(conn, stream, std::move(req), std::move(raw)));
                ws_handler(connection);
                return;
            }
            Reply reply = handler ? handler(req) : Reply::json("{}", 404);
            if (!write_reply(stream, reply, raw.keep_alive()) || !raw.keep_alive()) return;
        }
    }

    void run(Connection& conn) {
        if (conn.tls) {
            error_code ec;
            // A failed handshake, as with a client that does not trust the authority, ends the
            // connection with no request recorded.
            conn.tls->handshake(ssl::stream_base::server, ec);
            if (!ec) serve(conn, *conn.tls);
        } else {
            serve(conn, *conn.plain);
        }
        conn.shutdown_now();
    }

    // The connection's thread: serves it, then lets go of it and reports itself for joining.
    void serve_connection(std::uint64_t id, Connection& conn) {
        run(conn);
        std::shared_ptr<Connection> done;
        {
            std::lock_guard g(lock);
            auto it = served.find(id);
            // Taken out under the lock, so the destructor sees either a connection it can abort or
            // a null pointer, never one being destroyed.
            if (it != served.end()) done = std::move(it->second.conn);
            ended.push_back(id);
        }
        // The socket and the io_context close here, outside the lock.
        done.reset();
    }

    // Joins the threads of the connections that have ended. Called by the accepting thread only.
    void reap() {
        // The threads are moved out under the lock but joined after it is released, so a slow
        // teardown does not hold up requests on other connections.
        std::vector<std::jthread> finished;
        {
            std::lock_guard g(lock);
            for (std::uint64_t id : ended) {
                auto it = served.find(id);
                if (it == served.end()) continue;
                finished.push_back(std::move(it->second.thread));
                served.erase(it);
            }
            ended.clear();
        }
        finished.clear();  // joins: each of them is past its last use of the service
    }

    void accept_loop() {
        for (;;) {
            auto conn = std::make_shared<Connection>();
            tcp::socket socket(conn->io);
            error_code ec;
            acceptor.accept(socket, ec);
            // Must come before the lock below, since reap() locks the same non-recursive mutex.
            reap();
            std::lock_guard g(lock);
            // Checked before the socket is used, because the connection that ends the wait at
            // shutdown comes from the destructor and must not be served.
            if (stopping) return;
            if (ec) continue;
            if (tls) {
                conn->tls.emplace(std::move(socket), *tls);
            } else {
                conn->plain.emplace(std::move(socket));
            }
            std::uint64_t id = next_id++;
            // Taken before conn is moved into the table. The object stays alive while the thread
            // serves it, because the entry is emptied only by that thread after run() returns.
            Connection& served_conn = *conn;
            auto& entry = served[id];
            entry.conn = std::move(conn);
            // Started under the lock: the thread's own report of its end waits for the entry.
            entry.thread = std::jthread([this, id, &served_conn] { serve_connection(id, served_conn); });
        }
    }

    // On `wanted` when it is free (0: any port), else on a system-chosen one.
    void listen(std::uint16_t wanted = 0) {
        // With a wanted port of 8080 that is taken, the first round closes the acceptor and the
        // second binds port 0, for which the system picks a port. A failure on port 0 leaves
        // nothing to try and throws.
        for (std::uint16_t at : {wanted, std::uint16_t{0}}) {
            tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), at);
            acceptor.open(endpoint.protocol());
            // Lets a restarted service bind its former port while old connections there are still
            // in TIME_WAIT.
            acceptor.set_option(tcp::acceptor::reuse_address(true));
            error_code ec;
            acceptor.bind(endpoint, ec);
            if (!ec) break;
            if (at == 0) throw boost::system::system_error(ec);
            acceptor.close();
        }
        acceptor.listen();
        // Read back from the socket, since binding port 0 does not tell which port was chosen. It
        // is stored before the accepting thread starts.
        port = acceptor.local_endpoint().port();
        accept_thread = std::jthread([this] { accept_loop(); });
    }
};

std::string Request::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (k == name) return v;
    }
    return "";
}

// Tells a header sent with an empty value from an absent one, which header() cannot.
bool Request::has_header(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
}

Reply Reply::json(std::string body, int status) {
    return Reply{status, {{"Content-Type", "application/json"}}, std::move(body), {}};
}

Reply Reply::text(std::string body, int status) {
    return Reply{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body), {}};
}

Reply Reply::redirect(std::string location, int status) {
    return Reply{status, {{"Location", std::move(location)}}, "", {}};
}

Reply Reply::raw_answer(std::string bytes) {
    Reply reply;
    reply.raw = std::move(bytes);
    return reply;
}

Reply Reply::stream_without_end(std::string piece) {
    Reply reply = text(std::move(piece));
    reply.headers = {{"Content-Type", "application/octet-stream"}};
    reply.endless = true;
    return reply;
}

FakeService::FakeService() : state_(std::make_shared<State>()) { state_->listen(); }

FakeService::FakeService(RememberedPort remembered) : state_(std::make_shared<State>()) {
    std::uint16_t wanted = 0;
    std::ifstream in(remembered.file);
    std::string line;
    if (std::getline(in, line)) {
        auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), wanted);
        // The whole line must be a number that fits 16 bits: "80a" and "70000" both fall back to
        // 0, as does a missing file, and the system then chooses.
        if (ec != std::errc() || end != line.data() + line.size()) wanted = 0;
    }
    state_->listen(wanted);
    // Comes after listen() because only then is the port known. The result is ignored: if the file
    // cannot be written, the service still runs and merely forgets its port.
    replace_file(remembered.file, std::to_string(state_->port) + "\n");
}

bool replace_file(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::path fresh = file;
    fresh += ".new";
    // O_TRUNC clears a leftover from an earlier stopped write, and O_NOFOLLOW makes the open fail
    // if the name is a symbolic link.
    int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // A short write counts as a failure, so a partial text never replaces the old file.
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Flushed before the rename, so that after a crash the final name does not lead to data that
    // never reached the disk.
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    std::error_code ec;
    if (written) std::filesystem::rename(fresh, file, ec);
    return written && !ec;
}

FakeService::FakeService(Tls tls) : state_(std::make_shared<State>()) {
    Pki pki = make_pki(tls.names);
    // The context must be complete before listen(), because the accepting thread looks at it for
    // each new socket.
    state_->tls.emplace(ssl::context::tls_server);
    state_->tls->use_certificate_chain(asio::buffer(pki.cert_pem));
    state_->tls->use_private_key(asio::buffer(pki.key_pem), ssl::context::pem);
    state_->ca_pem = std::move(pki.ca_pem);
    state_->listen();
}

FakeService::~FakeService() {
    {
        std::lock_guard g(state_->lock);
        // Set before the wake-up connection; otherwise the accepting thread could take that
        // connection for a client and go back to waiting.
        state_->stopping = true;
    }
    // Wake the blocking accept with a connection of our own, then close.
    {
        error_code ec;
        tcp::socket poke(state_->io);
        poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), state_->port), ec);
    }
    // After this join no new connections can enter the table, and the acceptor can be closed with
    // no other thread using it.
    state_->accept_thread.join();
    error_code ec;
    state_->acceptor.close(ec);
    // The threads are joined after the lock is released, because each takes that lock to report
    // its end; joining under it would deadlock. A handler busy with something other than its
    // connection holds up the destructor until it returns.
    std::vector<std::jthread> connections;
    {
        std::lock_guard g(state_->lock);
        // Unblock connections that a client keeps open and WebSocket handlers that wait on one.
        for (auto& [id, entry] : state_->served) {
            // Null when the connection has already ended and only its thread is left to join.
            if (entry.conn) entry.conn->abort();
            connections.push_back(std::move(entry.thread));
        }
    }
    connections.clear();  // joins
}

std::uint16_t FakeService::port() const { return state_->port; }

std::string FakeService::base_url() const {
    return std::string(state_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(state_->port);
}

std::string FakeService::ws_url(std::string_view path) const {
    return std::string(state_->tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

// The reference points into the service's state and is valid as long as the service is.
const std::string& FakeService::ca_pem() const { return state_->ca_pem; }

void FakeService::route(std::string method, std::string path, Handler handler) {
    std::lock_guard g(state_->lock);
    state_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void FakeService::websocket(std::string path, WsHandler handler) {
    std::lock_guard g(state_->lock);
    state_->websockets[std::move(path)] = std::move(handler);
}

// Returns a copy, so the caller can go through it while connections keep adding requests.
std::vector<Request> FakeService::requests() const {
    std::lock_guard g(state_->lock);
    return state_->received;
}

std::vector<Request> FakeService::requests_to(std::string_view path) const {
    std::lock_guard g(state_->lock);
    std::vector<Request> out;
    for (const auto& r : state_->received) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

void FakeService::clear_requests() {
    std::lock_guard g(state_->lock);
    state_->received.clear();
}

}  // namespace orvane::fake
