#include "auth/sign_in.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <array>
#include <list>
#include <memory>
#include <vector>

#include "kernel/windows.hpp"
#include "auth/service_urls.hpp"
#include "auth/session.hpp"
#include "auth/session_upkeep.hpp"
#include "core/json_writer.hpp"
#include "core/panic.hpp"
#include "core/base64.hpp"
#include "core/utf8.hpp"

namespace orvane {

namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::string random_url_token(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size())) != 1)
        panic("the secure random source failed");
    return base64url(raw);
}

std::string pkce_challenge(std::string_view verifier) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    unsigned int size = 0;
    if (EVP_Digest(verifier.data(), verifier.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1)
        panic("SHA-256 failed");
    return base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), size));
}

std::optional<std::string> query_param(const Url& url, std::string_view key) {
    if (!url.query) return std::nullopt;
    for (auto& [name, value] : form_urlencoded_parse(*url.query)) {
        if (name == key) return std::move(value);
    }
    return std::nullopt;
}

std::string write_login_page(std::string_view title, std::string_view message) {
    std::string body;
    body += "<!doctype html><meta charset=utf-8><title>Orvane</title><body style=\"";
    body += "background:#0f1d18;color:#efe6c6;font-family:Segoe UI,sans-serif;display:grid;place-items:center;"
            "height:100vh;margin:0\"";
    body += "><div style=\"text-align:center\"><h2>";
    body += title;
    body += "</h2><p style=\"color:#a7ae96\">";
    body += message;
    body += "</p></div>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

namespace {

using LoginResult = std::expected<std::string, std::string>;

constexpr std::string_view kSuccessTitle = "Đã đăng nhập";
constexpr std::string_view kSuccessMessage = "Bạn có thể đóng tab này và quay lại Orvane.";
constexpr std::string_view kFailureTitle = "Đăng nhập thất bại";

// Fields of the request's first line, split at runs of Unicode white space. `text` is valid UTF-8.
std::vector<std::string_view> first_line_fields(std::string_view text) {
    std::size_t lf = text.find('\n');
    std::string_view line = text;
    if (lf != std::string_view::npos) {
        line = text.substr(0, lf);
        if (line.ends_with('\r')) line.remove_suffix(1);
    }
    std::vector<std::string_view> fields;
    std::size_t start = std::string_view::npos;
    std::size_t i = 0;
    while (i < line.size()) {
        auto lead = static_cast<unsigned char>(line[i]);
        std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        len = std::min(len, line.size() - i);
        char32_t c = len == 1 ? lead : lead & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
        if (is_white_space(c)) {
            if (start != std::string_view::npos) fields.push_back(line.substr(start, i - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = i;
        }
        i += len;
    }
    if (start != std::string_view::npos) fields.push_back(line.substr(start));
    return fields;
}

// The callback URL of a request, or none when the request is not the callback.
std::optional<Url> callback_url(std::string_view request_bytes) {
    std::string text = decode_utf8_lossy(request_bytes);
    auto fields = first_line_fields(text);
    if (fields.size() < 2 || fields[0] != "GET") return std::nullopt;
    auto url = parse_url("http://127.0.0.1" + std::string(fields[1]));
    if (!url || url->pathname() != "/callback") return std::nullopt;
    return std::move(*url);
}

Task<void> reply_and_close(beast::tcp_stream& stream, std::string text, std::chrono::milliseconds limit) {
    stream.expires_after(limit);
    auto writing = asio::async_write(stream, asio::buffer(text), asio::as_tuple(asio::use_awaitable));
    auto written = co_await std::move(writing);
    (void)written;  // a browser that went away gets nothing
    error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.socket().close(ignored);
}

constexpr std::string_view kStateMismatch = "Phiên đăng nhập không khớp, thử lại";

// Whether the callback carries this attempt's state, which only the browser that opened the
// service's page has seen.
bool carries_state(const Url& url, const std::string& expected_state) {
    auto state = query_param(url, "state");
    return state && state->size() == expected_state.size() &&
           CRYPTO_memcmp(state->data(), expected_state.data(), state->size()) == 0;
}

// What the player's callback brought: the code, or the reason why the sign-in ends.
std::expected<std::string, std::string> evaluate_callback(const Url& url) {
    auto code = query_param(url, "code");
    if (!code || code->empty() || code->size() > kMaxCodeBytes)
        return std::unexpected(std::string("Web không trả mã đăng nhập"));
    return std::move(*code);
}

std::string exchange_body(std::string_view code, std::string_view verifier) {
    std::string body;
    json::Writer w(body);
    w.begin_object();
    w.key("code");
    w.string(code);
    w.key("verifier");
    w.string(verifier);
    w.end_object();
    return body;
}

constexpr std::string_view kExchangeRefused = "Mã đăng nhập không hợp lệ hoặc đã hết hạn";
constexpr std::string_view kExchangeStrange = "Web trả dữ liệu lạ";

// Whether the exchange's status took the code; any other (a redirect too, which is not followed)
// ends the sign-in as a code the service did not take.
bool exchange_status_ok(long status) { return status >= 200 && status <= 299; }

// Exchange, session fetch, then store and apply: the token when all went through, else the
// command's error text.
Task<std::expected<std::string, std::string>> finish_sign_in(App& app, std::string code, std::string verifier,
                                                             std::uint64_t started) {
    using Result = std::expected<std::string, std::string>;
    ServiceClient& service = app.service;

    HttpRequest request;
    request.method = "POST";
    request.url = service.api_base + "/api/auth/app/exchange";
    request.max_body = answer_limit::record.bytes;
    // The one-time code and the verifier go to the service and nowhere else.
    request.redirects = HttpRedirects::none;
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = exchange_body(code, verifier);
    auto sending = service.http->send(app.runtime, std::move(request));
    auto reply = co_await std::move(sending);
    if (!reply) {
        // No status: nothing came. A status whose body could not be read to its end still tells
        // whether the code was taken.
        const long status = reply.error().status;
        if (status == 0) co_return Result(std::unexpect, "Không kết nối được tới web");
        co_return Result(std::unexpect, std::string(exchange_status_ok(status) ? kExchangeStrange : kExchangeRefused));
    }
    if (!exchange_status_ok(reply->status)) co_return Result(std::unexpect, std::string(kExchangeRefused));
    auto exchanged = json::decode<Exchange>(reply->body);
    // The token goes into a header of every later request: a line break in it is refused.
    if (!exchanged || !token_form_ok(exchanged->token)) co_return Result(std::unexpect, std::string(kExchangeStrange));
    std::string token = std::move(exchanged->token);

    auto fetching = fetch_session(app.runtime, service.api_base, service.http, token);
    SessionOutcome session = co_await std::move(fetching);
    if (session.kind != SessionOutcome::Confirmed)
        co_return Result(std::unexpect, "Web không xác nhận phiên đăng nhập");

    // Stored and applied as one step, so a sign-out cannot fall between the two; one that came
    // after this sign-in began wins, and the token it would have kept is given back.
    auto commit = [&app, &token, &session, started] {
        return sign_in(app, token, std::move(*session.user), started);
    };
    auto committing = app.runtime.blocking(commit);
    auto committed = co_await std::move(committing);
    if (!committed) {
        if (committed.error() == kSignInSuperseded) {
            auto revoking = end_web_session(app, token);
            co_await std::move(revoking);
        }
        co_return Result(std::unexpect, committed.error());
    }
    co_return Result(std::move(token));
}

LoginResult timed_out() { return LoginResult(std::unexpect, "Hết thời gian chờ đăng nhập"); }

// What a connection that brought the callback hands to the attempt.
struct Arrival {
    beast::tcp_stream stream;
    Url url;
};

// The listener and the connections it has taken, all on the attempt's strand. Every connection
// is served on its own, so one that says nothing holds back nobody but itself.
struct Listener {
    Listener(const asio::any_io_executor& executor, std::string state)
        : acceptor(executor), arrived(executor), expected_state(std::move(state)) {}

    tcp::acceptor acceptor;
    // Runs out at the attempt's deadline; cancelled once a callback has arrived.
    asio::steady_timer arrived;
    std::optional<Arrival> arrival;
    // Connections that have not sent their request yet, oldest first.
    std::list<std::shared_ptr<tcp::socket>> waiting;
    // The attempt's state: only a callback that carries it ends the listening.
    const std::string expected_state;
    bool over = false;

    // Ends the attempt's listening: the port closes and the connections still silent go.
    void close() {
        over = true;
        error_code ignored;
        acceptor.close(ignored);
        for (auto& socket : waiting) socket->close(ignored);
        waiting.clear();
    }
};

// More silent connections than this and the oldest goes, so a crowd cannot run the program
// out of descriptors.
constexpr std::size_t kMaxWaitingConnections = 128;

// One connection: its request within the read limit, judged by its first piece. Anything that
// is not the player's callback is answered and closed here, and the listening goes on: any local
// user can reach the port, and none but the player's browser may end the sign-in. The callback
// with the attempt's state goes to the attempt.
Task<void> serve_connection(std::shared_ptr<Listener> listener, std::shared_ptr<tcp::socket> socket,
                            LoginOptions options) {
    using namespace asio::experimental::awaitable_operators;
    // Only readiness is awaited: no read is ever in flight when the wait ends, so no bytes are
    // lost and nothing is cancelled under a read.
    asio::steady_timer timer(socket->get_executor(), options.read_limit);
    auto readable = socket->async_wait(tcp::socket::wait_read, asio::as_tuple(asio::use_awaitable));
    auto over = timer.async_wait(asio::as_tuple(asio::use_awaitable));
    auto first = std::move(readable) || std::move(over);
    auto which = co_await std::move(first);
    std::erase(listener->waiting, socket);

    error_code ec;
    std::array<char, kCallbackReadBytes> buffer;
    std::size_t n = 0;
    const bool ready = which.index() == 0 && !std::get<0>(std::get<0>(which));
    if (ready && !listener->over) {
        // Ready to read: the data, the end or an error is there already, so this never waits.
        socket->non_blocking(true, ec);
        if (!ec) n = socket->read_some(asio::buffer(buffer), ec);
    }
    if (!ready || listener->over || ec) {
        socket->close(ec);
        co_return;
    }
    beast::tcp_stream stream(std::move(*socket));
    auto url = callback_url(std::string_view(buffer.data(), n));
    if (!url) {
        auto replying = reply_and_close(stream, std::string(kNotFoundReply), options.read_limit);
        co_await std::move(replying);
        co_return;
    }
    if (!carries_state(*url, listener->expected_state)) {
        auto replying = reply_and_close(stream, write_login_page(kFailureTitle, kStateMismatch), options.read_limit);
        co_await std::move(replying);
        co_return;
    }
    // The player's callback ends the listening; one that comes after it gets nothing.
    listener->close();
    listener->arrival.emplace(Arrival{std::move(stream), std::move(*url)});
    listener->arrived.cancel();
}

// Takes connections until the listener closes, each served on its own.
Task<error_code> accept_connections(App& app, std::shared_ptr<Listener> listener, LoginOptions options) {
    auto executor = co_await asio::this_coro::executor;
    for (;;) {
        auto socket = std::make_shared<tcp::socket>(executor);
        auto accepting = listener->acceptor.async_accept(*socket, asio::as_tuple(asio::use_awaitable));
        auto [error] = co_await std::move(accepting);
        if (error || listener->over) co_return error;
        listener->waiting.push_back(socket);
        if (listener->waiting.size() > kMaxWaitingConnections) {
            error_code ignored;
            listener->waiting.front()->close(ignored);
            listener->waiting.pop_front();
        }
        app.runtime.spawn(executor, serve_connection(listener, std::move(socket), options), "sign-in connection");
    }
}

// Ends when the session moves on to another generation than the one the sign-in started under:
// a sign-out (or another sign-in) that came later wins over this one.
Task<void> until_superseded(App& app, std::uint64_t seen, std::uint64_t started) {
    for (;;) {
        auto moved = app.session.channel().changed(seen);
        co_await std::move(moved);
        if (session_generation() != started) co_return;
        seen = app.session.channel().version();
    }
}

// The browser's callback, or the reason the wait ended.
Task<std::expected<Arrival, LoginResult>> wait_for_callback(App& app, std::shared_ptr<Listener> listener,
                                                            std::chrono::steady_clock::time_point deadline,
                                                            const LoginOptions& options, std::uint64_t seen,
                                                            std::uint64_t started) {
    using namespace asio::experimental::awaitable_operators;
    using Waited = std::expected<Arrival, LoginResult>;
    listener->arrived.expires_at(deadline);
    auto accepting = accept_connections(app, listener, options);
    auto waiting = listener->arrived.async_wait(asio::as_tuple(asio::use_awaitable));
    auto superseded = until_superseded(app, seen, started);
    auto first = std::move(accepting) || std::move(waiting) || std::move(superseded);
    auto which = co_await std::move(first);
    listener->close();
    if (which.index() == 2) co_return Waited(std::unexpect, LoginResult(std::unexpect, std::string(kSignInSuperseded)));
    // The deadline wins over a callback that came in the same instant.
    if (listener->arrival && std::chrono::steady_clock::now() < deadline) co_return Waited(std::move(*listener->arrival));
    if (which.index() == 0) co_return Waited(std::unexpect, LoginResult(std::unexpect, std::get<0>(which).message()));
    co_return Waited(std::unexpect, timed_out());
}

// One attempt, on a strand of its own: the listener, its timer and the connection never see two
// threads at once.
Task<LoginResult> attempt(App& app, LoginOptions options, std::uint64_t seen, std::uint64_t started) {
    using namespace asio::experimental::awaitable_operators;
    ServiceClient& service = app.service;

    auto resolve_web = [&service] { return web_base_url(service.api_base); };
    auto resolving = app.runtime.blocking(resolve_web);
    std::string web = co_await std::move(resolving);

    auto executor = co_await asio::this_coro::executor;
    const std::string expected_state = random_url_token(24);
    auto listener = std::make_shared<Listener>(executor, expected_state);
    tcp::acceptor& acceptor = listener->acceptor;
    const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
    error_code ec;
    acceptor.open(loopback.protocol(), ec);
    if (!ec) acceptor.bind(loopback, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) co_return LoginResult(std::unexpect, "Không mở được cổng đăng nhập: " + ec.message());
    const tcp::endpoint local = acceptor.local_endpoint(ec);
    if (ec) co_return LoginResult(std::unexpect, ec.message());
    const std::string verifier = random_url_token(32);

    auto start = parse_url(web + "/api/auth/app/start");
    if (!start) co_return LoginResult(std::unexpect, std::string(describe(start.error())));
    std::vector<std::pair<std::string, std::string>> query;
    if (start->query) query = form_urlencoded_parse(*start->query);
    query.emplace_back("redirect", "http://127.0.0.1:" + std::to_string(local.port()) + "/callback");
    query.emplace_back("state", expected_state);
    query.emplace_back("code_challenge", pkce_challenge(verifier));
    start->query = form_urlencoded_serialize(query);

    auto open = [&app, url = start->href()] { return app.url_opener.open(url); };
    auto opening = app.runtime.blocking(open);
    auto opened = co_await std::move(opening);
    if (!opened) co_return LoginResult(std::unexpect, "Không mở được trình duyệt");
    const auto deadline = std::chrono::steady_clock::now() + options.wait_limit;

    auto waiting = wait_for_callback(app, listener, deadline, options, seen, started);
    auto waited = co_await std::move(waiting);
    if (!waited) co_return std::move(waited.error());
    beast::tcp_stream& stream = waited->stream;

    auto code = evaluate_callback(waited->url);
    if (!code) {
        auto replying = reply_and_close(stream, write_login_page(kFailureTitle, code.error()), options.read_limit);
        co_await std::move(replying);
        co_return LoginResult(std::unexpect, code.error());
    }

    // The browser waits for its page until the sign-in has gone through or failed.
    auto finishing = finish_sign_in(app, std::move(*code), verifier, started);
    auto finished = co_await std::move(finishing);
    std::string page = finished ? write_login_page(kSuccessTitle, kSuccessMessage)
                                : write_login_page(kFailureTitle, finished.error());
    auto replying = reply_and_close(stream, std::move(page), options.read_limit);
    co_await std::move(replying);
    if (!finished) co_return LoginResult(std::unexpect, finished.error());

    show_main(app.shell);
    co_return LoginResult(auth_status_json(auth_snapshot(app)));
}

}  // namespace

namespace {

Task<LoginResult> run_login(App& app, LoginOptions options, std::uint64_t seen, std::uint64_t started) {
    auto strand = asio::make_strand(app.runtime.io_context());
    auto body = attempt(app, options, seen, started);
    auto running = asio::co_spawn(strand, std::move(body), asio::use_awaitable);
    co_return co_await std::move(running);
}

}  // namespace

Task<std::expected<std::string, std::string>> login(App& app, LoginOptions options) {
    // Where the session stood when the command came: a sign-out after this point wins over this
    // sign-in. The watch's count first, so a sign-out between the two reads only wakes the wait.
    const std::uint64_t seen = app.session.channel().version();
    const std::uint64_t started = session_generation();
    return run_login(app, options, seen, started);
}

}  // namespace orvane
