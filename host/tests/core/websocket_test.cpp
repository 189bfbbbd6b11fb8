/*
 * Drives the WebSocket client against real loopback connections: scripted FakeService handlers
 * speak ordinary traffic, while a raw TCP server writes hand-made frame bytes. The fixture starts
 * client coroutines on a Runtime and blocks the test thread on their futures, so a test reads as
 * plain sequential calls; where a call must stay pending or lose a race, the test spawns the
 * coroutine itself. Handlers hand back what they saw through promises. Where such a promise is
 * declared matters: before the service when a handler sets it through a reference, after it when
 * its destruction has to release a waiting handler.
 */
#include "core/websocket.hpp"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include <openssl/sha.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <future>
#include <thread>
#include <variant>

#include "core/base64.hpp"
#include "fake_service.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using fake::FakeService;
using tcp = asio::ip::tcp;
using fake::WsConnection;
using fake::WsEvent;
using Kind = WsMessage::Kind;
using ReadResult = std::expected<WsMessage, WsError>;
using SendResult = std::expected<void, WsError>;

// Runs a task on the runtime and waits for its result.
template <class F>
auto run(Runtime& runtime, F body) {
    // body() returns a coroutine that reaches its captures through the closure object. The closure
    // is this function's parameter, and get() blocks until the task has ended, so captures by
    // reference stay valid throughout. An exception thrown in the task comes out of get().
    auto done = asio::co_spawn(runtime.executor(), body(), asio::use_future);
    return done.get();
}

// A server side that echoes text (prefixed) and binary messages until the client leaves.
void echo(WsConnection& c) {
    // Ends on an empty event as well as on `ended`. The "echo:" prefix lets a test tell a reply
    // from its own text; binary goes back unchanged, so it can be compared byte for byte. Other
    // events are passed over without a reply.
    while (auto event = c.next()) {
        if (event->kind == WsEvent::Kind::text) c.send_text("echo:" + event->data);
        if (event->kind == WsEvent::Kind::binary) c.send_binary(event->data);
        if (event->kind == WsEvent::Kind::ended) return;
    }
}

// The runtime is a fixture member, so it outlives the locals of a test body: sockets and futures
// are released while it still exists. The helpers block the calling thread and belong on the test
// thread, not inside a coroutine.
class WebSocketTest : public ::testing::Test {
protected:
    Runtime runtime{2, 1};

    // Success holds a pointer to the socket, which is why the tests write **ws: the first star
    // takes the value, the second the WebSocket.
    WebSocket::ConnectResult connect(const std::string& url, const WsHeaders& headers = {},
                                     const WsOptions& options = {}) {
        return run(runtime, [&]() -> Task<WebSocket::ConnectResult> {
            co_return co_await WebSocket::connect(runtime, url, headers, options);
        });
    }
    // Waits without a time limit. A test in which no message may come has to spawn the read itself
    // and use wait_for, as the shutdown test does.
    ReadResult read(WebSocket& ws) {
        return run(runtime, [&]() -> Task<ReadResult> { co_return co_await ws.read(); });
    }
    SendResult send_text(WebSocket& ws, std::string text) {
        return run(runtime, [&]() -> Task<SendResult> { co_return co_await ws.send_text(std::move(text)); });
    }
    SendResult send_binary(WebSocket& ws, std::vector<std::uint8_t> bytes) {
        return run(runtime, [&]() -> Task<SendResult> { co_return co_await ws.send_binary(std::move(bytes)); });
    }
    // The payload is a view; a temporary passed by the caller lives to the end of the full
    // expression, and so past the blocking run().
    SendResult ping(WebSocket& ws, std::string_view payload) {
        return run(runtime, [&]() -> Task<SendResult> { co_return co_await ws.ping(payload); });
    }
    SendResult close(WebSocket& ws, std::optional<std::uint16_t> code, std::string_view reason) {
        return run(runtime, [&]() -> Task<SendResult> { co_return co_await ws.close(code, reason); });
    }
};

TEST_F(WebSocketTest, HeadersReachTheServerAndMessagesEcho) {
    FakeService service;
    service.websocket("/api/ws", echo);
    // The handler is registered for the path alone; the query travels with the request and is
    // checked separately below.
    auto ws = connect(service.ws_url("/api/ws?v=2"), {{"Authorization", "Bearer tok-1"}});
    // GoogleTest evaluates the streamed part when the check fails, so error() is not touched on a
    // successful result, where calling it would be undefined.
    ASSERT_TRUE(ws) << ws.error().message;

    ASSERT_TRUE(send_text(**ws, "hello"));
    auto text = read(**ws);
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(text->kind, Kind::text);
    EXPECT_EQ(text->data, "echo:hello");

    // A zero byte would cut a C string short, and 0x80, 0xfe and 0xff are not valid UTF-8 here, so
    // handling the message as text would show up as a difference.
    const std::vector<std::uint8_t> bytes{0, 1, 0x80, 0xfe, 0xff};
    ASSERT_TRUE(send_binary(**ws, bytes));
    auto binary = read(**ws);
    ASSERT_TRUE(binary) << binary.error().message;
    EXPECT_EQ(binary->kind, Kind::binary);
    EXPECT_EQ(binary->bytes, bytes);

    auto seen = service.requests_to("/api/ws");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("authorization"), "Bearer tok-1");
    EXPECT_EQ(seen[0].query, "v=2");
    // The port is not the scheme's default, so the Host header has to carry it.
    EXPECT_EQ(seen[0].header("host"), "127.0.0.1:" + std::to_string(service.port()));
}

TEST_F(WebSocketTest, ConnectOutcomesByKind) {
    FakeService service;
    service.websocket("/open", echo);
    service.websocket("/refuse401", [](WsConnection& c) { c.refuse(401, "session refused"); });
    service.websocket("/refuse503", [](WsConnection& c) { c.refuse(503); });
    const std::string base = service.ws_url("");
    const std::string http = service.base_url();
    using K = WsConnectError::Kind;
    // Pairs an input with its outcome. A tab inside a header value is accepted, while CR LF, 0x01,
    // 0x7f and a space in a name are refused before connecting. A status other than 0 is expected
    // where the server answered the upgrade with an HTTP refusal.
    struct Case {
        std::string url;
        WsHeaders headers;
        std::optional<K> kind;  // none: connects
        int status = 0;
        // False both for input refused locally and for connections that fail before a request is
        // recorded.
        bool reaches_server = false;
    };
    const Case cases[] = {
        {base + "/open", {{"Authorization", "Bearer a\tb"}}, std::nullopt, 0, true},
        {base + "/refuse401", {{"Authorization", "Bearer x"}}, K::refused, 401, true},
        {base + "/refuse503", {}, K::refused, 503, true},
        {base + "/no-such-socket", {}, K::refused, 404, true},
        // Not sendable: nothing is attempted.
        {base + "/open", {{"Authorization", "Bearer a\r\nX-Evil: 1"}}, K::invalid_header},
        {base + "/open", {{"Authorization", std::string("Bearer \x01")}}, K::invalid_header},
        {base + "/open", {{"Authorization", "Bearer \x7f"}}, K::invalid_header},
        {base + "/open", {{"Bad Name", "x"}}, K::invalid_header},
        {"ws://", {}, K::invalid_url},
        {"mailto:someone", {}, K::invalid_url},
        {"no url at all", {}, K::invalid_url},
        {http + "/open", {}, K::failed},
        {"ws://127.0.0.1:1/nothing-listens", {}, K::failed},
    };
    for (const auto& c : cases) {
        // The service is shared by all cases; clearing its log makes the count below, 1 or 0,
        // belong to this case alone.
        service.clear_requests();
        auto ws = connect(c.url, c.headers);
        if (!c.kind) {
            EXPECT_TRUE(ws) << c.url << ": " << ws.error().message;
        } else {
            ASSERT_FALSE(ws) << c.url;
            EXPECT_EQ(ws.error().kind, *c.kind) << c.url << ": " << ws.error().message;
            EXPECT_EQ(ws.error().status, c.status) << c.url;
            // Matters for the case whose header value holds "X-Evil" after a line break: the error
            // may say that a header is invalid but must not quote its value, which could be a
            // credential.
            EXPECT_EQ(ws.error().message.find("Evil"), std::string::npos) << "a header value leaked into the error";
        }
        EXPECT_EQ(service.requests().size(), c.reaches_server ? 1u : 0u) << c.url;
    }
}

TEST_F(WebSocketTest, PingsAreAnsweredAndReportedAsActivity) {
    // The handler sets this through a reference, so it is declared before the service and
    // destroyed after it.
    std::promise<std::vector<WsEvent>> server_saw;
    FakeService service;
    service.websocket("/ws", [&](WsConnection& c) {
        // Sent before the handler reads anything, so the client's first item is this Ping and the
        // first event seen here is the Pong to it.
        c.ping("from-server");
        std::vector<WsEvent> seen;
        while (auto event = c.next()) {
            seen.push_back(*event);
            // Stops at the client's own Ping, which the test sends after reading the server's.
            // "done" therefore follows the Pong on the wire, and the three client reads have a
            // fixed order.
            if (event->kind == WsEvent::Kind::ping || event->kind == WsEvent::Kind::ended) break;
        }
        c.send_text("done");
        server_saw.set_value(seen);
        c.wait_ended();
    });
    auto ws = connect(service.ws_url("/ws"));
    ASSERT_TRUE(ws) << ws.error().message;

    auto ping_in = read(**ws);
    ASSERT_TRUE(ping_in);
    EXPECT_EQ(ping_in->kind, Kind::ping);
    EXPECT_EQ(ping_in->data, "from-server");
    // Success means the Ping was sent, not that it was answered; the Pong arrives as an item of a
    // later read().
    ASSERT_TRUE(ping(**ws, "from-client"));
    auto pong_in = read(**ws);
    ASSERT_TRUE(pong_in);
    EXPECT_EQ(pong_in->kind, Kind::pong);
    EXPECT_EQ(pong_in->data, "from-client");
    auto done = read(**ws);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->data, "done");

    // The client answered the server's Ping by itself.
    auto seen = server_saw.get_future().get();
    // Two events exactly: the automatic Pong carrying the server's payload, then the explicit
    // Ping. A second Pong or a stray message would change the count.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, WsEvent::Kind::pong);
    EXPECT_EQ(seen[0].data, "from-server");
    EXPECT_EQ(seen[1].kind, WsEvent::Kind::ping);
    // Control frames carry at most 125 payload bytes, so 126 is the first size that has to be
    // refused.
    EXPECT_EQ(ping(**ws, std::string(126, 'p')).error().kind, WsError::Kind::failed);
}

TEST_F(WebSocketTest, ServerCloseIsReportedWithItsCode) {
    FakeService service;
    struct Case {
        std::string path;
        std::optional<std::uint16_t> code;
        std::string reason;
    };
    // Covers an application code with a reason, a normal close without one, and a Close frame with
    // an empty payload. The last must be reported as no code at all, not as 1000.
    const Case cases[] = {{"/unauthorized", 4401, "session refused"}, {"/normal", 1000, ""}, {"/bare", std::nullopt, ""}};
    for (const auto& c : cases) {
        // The case is captured by value because the handler runs on the service's side, not in
        // this loop.
        service.websocket(c.path, [c](WsConnection& conn) { conn.close(c.code, c.reason); });
        auto ws = connect(service.ws_url(c.path));
        ASSERT_TRUE(ws) << ws.error().message;
        auto closing = read(**ws);
        // A Close from the server first arrives as a successful read that carries its code and
        // reason; the error `closed` comes from the reads after it.
        ASSERT_TRUE(closing) << c.path << ": " << closing.error().message;
        EXPECT_EQ(closing->kind, Kind::close) << c.path;
        EXPECT_EQ(closing->close_code, c.code) << c.path;
        EXPECT_EQ(closing->data, c.reason) << c.path;
        // Then the end, for every later read too.
        for (int i = 0; i < 2; ++i) {
            auto end = read(**ws);
            ASSERT_FALSE(end) << c.path;
            EXPECT_EQ(end.error().kind, WsError::Kind::closed) << c.path << ": " << end.error().message;
        }
    }
}

TEST_F(WebSocketTest, ClientCloseSendsItsCodeAndEndsSending) {
    FakeService service;
    struct Case {
        std::optional<std::uint16_t> code;
        std::string reason;
    };
    const Case cases[] = {{std::nullopt, ""}, {4000, "bye"}};
    for (const auto& c : cases) {
        // A promise can be set once, so each case makes its own. Shared ownership keeps it alive
        // for a handler that is still returning when the iteration ends.
        auto server_saw = std::make_shared<std::promise<std::vector<WsEvent>>>();
        service.websocket("/ws", [server_saw](WsConnection& conn) {
            std::vector<WsEvent> seen;
            while (auto event = conn.next()) {
                seen.push_back(*event);
                if (event->kind == WsEvent::Kind::ended) break;
            }
            server_saw->set_value(seen);
        });
        auto ws = connect(service.ws_url("/ws"));
        ASSERT_TRUE(ws) << ws.error().message;
        ASSERT_TRUE(close(**ws, c.code, c.reason));
        // Sending ends as soon as close() has succeeded, whether or not the server has answered
        // yet.
        EXPECT_FALSE(send_text(**ws, "too late"));

        auto seen = server_saw->get_future().get();
        // Close and then the end, nothing else: had the late text gone out, a third event would be
        // here.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].kind, WsEvent::Kind::close);
        EXPECT_EQ(seen[0].code, c.code);
        EXPECT_EQ(seen[0].data, c.reason);
        EXPECT_EQ(seen[1].kind, WsEvent::Kind::ended);
        // Perhaps the server's answer, then the end.
        auto answer = read(**ws);
        if (answer) {
            EXPECT_EQ(answer->kind, Kind::close);
            answer = read(**ws);
        }
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, WsError::Kind::closed) << answer.error().message;
    }
    // Codes and reasons that cannot go on the wire are refused before anything is sent.
    service.websocket("/ws", echo);
    auto ws = connect(service.ws_url("/ws"));
    ASSERT_TRUE(ws);
    // 1005 is reserved for reporting that a Close had no code, so it may not appear in a frame.
    EXPECT_FALSE(close(**ws, 1005, ""));
    // In a Close payload the reason follows the two code bytes, so a reason without a code has no
    // valid encoding.
    EXPECT_FALSE(close(**ws, std::nullopt, "reason without a code"));
    // Two code bytes plus 124 of reason make 126, one more than the 125 a control frame may carry;
    // 123 is the longest reason possible.
    EXPECT_FALSE(close(**ws, 1000, std::string(124, 'r')));
    // A refused close() must leave the socket as it was: a text still goes out and its echo comes
    // back.
    ASSERT_TRUE(send_text(**ws, "still open"));
    EXPECT_EQ(read(**ws)->data, "echo:still open");
}

TEST_F(WebSocketTest, OverSizeMessagesAreSkippedAndTheConnectionStays) {
    FakeService service;
    service.websocket("/ws", [](WsConnection& c) {
        // The cap below is 1000 bytes and inclusive: 1001 is skipped, 1000 is delivered.
        c.send_text(std::string(1001, 'a'));
        c.send_text(std::string(1000, 'b'));
        c.send_binary(std::string(200'000, 'c'));  // longer than one socket read
        // An empty text must arrive as a text item with no data, distinct from the `too_large`
        // item, whose data is empty as well.
        c.send_text("");
        echo(c);
    });
    WsOptions options;
    options.max_message_bytes = 1000;
    auto ws = connect(service.ws_url("/ws"), {}, options);
    ASSERT_TRUE(ws) << ws.error().message;

    auto first = read(**ws);
    ASSERT_TRUE(first);
    // A skipped message still takes its place in the sequence of reads, so the caller learns that
    // something was dropped and where.
    EXPECT_EQ(first->kind, Kind::too_large);
    EXPECT_TRUE(first->data.empty());
    auto second = read(**ws);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind, Kind::text);
    EXPECT_EQ(second->data, std::string(1000, 'b'));
    EXPECT_EQ(read(**ws)->kind, Kind::too_large);
    auto empty = read(**ws);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->kind, Kind::text);
    EXPECT_EQ(empty->data, "");

    // Shows that the stream is still in step: had the skipped 200,000 bytes been miscounted, the
    // next frame header would be read from the middle of a payload.
    ASSERT_TRUE(send_text(**ws, "after"));
    auto after = read(**ws);
    ASSERT_TRUE(after) << after.error().message;
    EXPECT_EQ(after->data, "echo:after");
}

TEST_F(WebSocketTest, ShutdownFromAnotherThreadEndsAPendingRead) {
    // Both promises are set through references in the handler, so they are declared before the
    // service.
    std::promise<void> holding;
    std::promise<void> server_done;
    FakeService service;
    service.websocket("/ws", [&](WsConnection& c) {
        // Completes the upgrade without sending a message, so connect() can return while the
        // server stays silent.
        c.accept();
        holding.set_value();
        c.hold();  // a silent server: the read below would wait for ever
        server_done.set_value();
    });
    auto ws = connect(service.ws_url("/ws"));
    ASSERT_TRUE(ws) << ws.error().message;
    holding.get_future().wait();

    std::shared_ptr<WebSocket> socket = *ws;
    // The lambda itself is passed, not its result: co_spawn keeps it, and the shared pointer it
    // holds, for as long as the coroutine runs. Calling a temporary lambda here would leave the
    // coroutine with a destroyed closure once this statement ended.
    auto pending = asio::co_spawn(
        runtime.executor(), [socket]() -> Task<ReadResult> { co_return co_await socket->read(); }, asio::use_future);
    // Makes sure the read has not ended by itself, since otherwise the shutdown below would prove
    // nothing.
    ASSERT_EQ(pending.wait_for(50ms), std::future_status::timeout);
    socket->shutdown();
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    auto result = pending.get();
    ASSERT_FALSE(result);
    // A local shutdown has its own kind, so a caller can tell it from `closed`, the end that
    // follows a Close.
    EXPECT_EQ(result.error().kind, WsError::Kind::shut_down);
    EXPECT_FALSE(send_text(*socket, "after shutdown"));
    // The server saw the connection go.
    EXPECT_EQ(server_done.get_future().wait_for(10s), std::future_status::ready);
}

TEST_F(WebSocketTest, AReadThatLosesARaceLosesNoMessage) {
    FakeService service;
    std::promise<void> go;  // after the service: broken on an early return, which frees the handler
    // The handler copies a shared future and so never refers to the promise. Its wait() returns
    // when the value is set and also when the promise is destroyed unset.
    auto go_signal = go.get_future().share();
    service.websocket("/ws", [go_signal](WsConnection& c) {
        c.accept();
        go_signal.wait();
        c.send_text("late");
        echo(c);
    });
    auto ws = connect(service.ws_url("/ws"));
    ASSERT_TRUE(ws) << ws.error().message;
    std::shared_ptr<WebSocket> socket = *ws;

    auto [winner, late] = run(runtime, [&]() -> Task<std::pair<std::size_t, ReadResult>> {
        auto executor = co_await asio::this_coro::executor;
        asio::steady_timer timer(executor, 20ms);
        // Creating the awaitable starts nothing; both operands begin when the race is awaited. The
        // server is silent until `go` is set, so the timer has to win.
        auto reading = socket->read();
        auto waiting = timer.async_wait(asio::use_awaitable);
        auto race = std::move(reading) || std::move(waiting);
        // The || operator cancels the loser and waits for it to finish before it returns, so the
        // read below never overlaps the cancelled one.
        auto first = co_await std::move(race);
        // Releases the server after the first read has been cancelled, so "late" must reach the
        // second read: a cancelled read may not take a message with it or leave the socket
        // unusable.
        go.set_value();
        auto next = co_await socket->read();
        // The index follows the order of the operands: 0 is the read, 1 the timer.
        co_return std::pair{first.index(), std::move(next)};
    });
    EXPECT_EQ(winner, 1u);  // the timer
    ASSERT_TRUE(late) << late.error().message;
    EXPECT_EQ(late->data, "late");
    ASSERT_TRUE(send_text(*socket, "x"));
    EXPECT_EQ(read(*socket)->data, "echo:x");
}

TEST_F(WebSocketTest, ConcurrentSendsGoOutWholeAndInOrder) {
    constexpr int kTasks = 4;
    constexpr int kEach = 25;
    std::promise<std::vector<std::string>> server_got;
    FakeService service;
    service.websocket("/ws", [&](WsConnection& c) {
        std::vector<std::string> got;
        // Stops at 4 * 25 = 100 texts. If the connection ends sooner, the promise is still set,
        // and the test fails on the size instead of waiting for ever.
        while (got.size() < kTasks * kEach) {
            auto event = c.next();
            if (!event || event->kind == WsEvent::Kind::ended) break;
            if (event->kind == WsEvent::Kind::text) got.push_back(event->data);
        }
        server_got.set_value(got);
        c.wait_ended();
    });
    auto ws = connect(service.ws_url("/ws"));
    ASSERT_TRUE(ws) << ws.error().message;
    std::shared_ptr<WebSocket> socket = *ws;
    // Long enough to make overlapping sends likely, so that bytes of two messages mixed on the
    // wire would break the comparison of the filler below.
    const std::string filler(20'000, 'f');

    std::vector<std::future<bool>> senders;
    for (int t = 0; t < kTasks; ++t) {
        // `filler` is captured by reference, so the futures have to be collected before it goes
        // out of scope; `socket` and `t` are copied into the closure that co_spawn keeps.
        senders.push_back(asio::co_spawn(
            runtime.executor(),
            [socket, t, &filler]() -> Task<bool> {
                bool all = true;
                for (int i = 0; i < kEach; ++i) {
                    std::string text = std::to_string(t) + ":" + std::to_string(i) + ":" + filler;
                    // Awaiting each send fixes the order within a task. Between tasks no order is
                    // promised, as their sends may alternate freely.
                    auto sent = co_await socket->send_text(std::move(text));
                    all = all && sent.has_value();
                }
                co_return all;
            },
            asio::use_future));
    }
    for (auto& s : senders) EXPECT_TRUE(s.get());

    auto got = server_got.get_future().get();
    ASSERT_EQ(got.size(), std::size_t(kTasks * kEach));
    std::vector<int> next_of(kTasks, 0);
    // For "2:7:fff…" the colons are at 1 and 3, which gives task 2, index 7 and the filler from
    // position 4.
    for (const auto& text : got) {
        auto colon = text.find(':');
        auto second = text.find(':', colon + 1);
        ASSERT_NE(second, std::string::npos);
        int task = std::stoi(text.substr(0, colon));
        int index = std::stoi(text.substr(colon + 1, second - colon - 1));
        // Each task has its own counter, so its indexes must run 0, 1, 2 and so on, however the
        // tasks are interleaved. A lost, repeated or swapped message breaks the run.
        EXPECT_EQ(index, next_of[task]++) << "task " << task;
        EXPECT_EQ(text.substr(second + 1), filler);
    }
}

TEST_F(WebSocketTest, AbandonedOrSlowOpeningEnds) {
    FakeService service;
    // Declared after the service, so that an early return breaks the promise and frees the handlers.
    std::promise<void> release;
    // Two connections reach the handler in this test, and both wait on the same release; a plain
    // future could be waited on by one owner alone.
    auto released = release.get_future().share();
    // Never answers the upgrade until released.
    service.websocket("/mute", [released](WsConnection& c) {
        released.wait();
        c.drop();
    });

    // A race lost by the connect abandons it (the default time-out would take 30 s).
    auto raced = asio::co_spawn(
        runtime.executor(),
        [&]() -> Task<std::size_t> {
            auto executor = co_await asio::this_coro::executor;
            asio::steady_timer timer(executor, 100ms);
            // The URL and the headers are named locals because connect() is lazy: it runs at the
            // co_await below, when temporaries made in its call would already be gone.
            auto url = service.ws_url("/mute");
            WsHeaders none;
            auto connecting = WebSocket::connect(runtime, url, none);
            auto waiting = timer.async_wait(asio::use_awaitable);
            auto race = std::move(connecting) || std::move(waiting);
            auto first = co_await std::move(race);
            co_return first.index();
        },
        asio::use_future);
    ASSERT_EQ(raced.wait_for(10s), std::future_status::ready);
    // Index 1 is the timer. The 10 s wait above is shorter than the default time-out, so an
    // opening that ignored cancellation would fail there.
    EXPECT_EQ(raced.get(), 1u);

    // The handshake time-out bounds an opening the server never answers.
    WsOptions options;
    // Far below the 10 s wait that follows, so that wait fails if the option is not applied.
    options.handshake_timeout = 100ms;
    auto slow = asio::co_spawn(
        runtime.executor(),
        [&]() -> Task<WebSocket::ConnectResult> {
            auto url = service.ws_url("/mute");
            WsHeaders none;
            co_return co_await WebSocket::connect(runtime, url, none, options);
        },
        asio::use_future);
    ASSERT_EQ(slow.wait_for(10s), std::future_status::ready);
    auto result = slow.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, WsConnectError::Kind::failed);
    // A time-out has no kind of its own: it is reported as `failed` and told apart by its message.
    EXPECT_NE(result.error().message.find("timed out"), std::string::npos) << result.error().message;
    release.set_value();
}

TEST_F(WebSocketTest, WssVerifiesTheCertificateAndTheHostName) {
    // Never connected to: it lends its authority's certificate, which did not sign the certificate
    // of the server under test.
    FakeService other(FakeService::Tls{});
    enum class Trust { own, none, other_authority };
    struct Case {
        std::vector<std::string> names;  // in the server's certificate
        std::string host;                // in the URL
        Trust trust;
        bool connects;
    };
    const std::vector<std::string> both{"localhost", "127.0.0.1"};
    const Case cases[] = {
        {both, "localhost", Trust::own, true},
        {both, "127.0.0.1", Trust::own, true},
        {both, "localhost", Trust::none, false},
        {both, "localhost", Trust::other_authority, false},
        {{"localhost"}, "127.0.0.1", Trust::own, false},  // the IP address is not in the certificate
        {{"127.0.0.1"}, "localhost", Trust::own, false},  // the name is not in the certificate
        {{"other.test"}, "localhost", Trust::own, false},
    };
    for (const auto& c : cases) {
        // The names are part of the certificate, so every case needs a server of its own.
        FakeService service(FakeService::Tls{c.names});
        service.websocket("/ws", echo);
        WsOptions options;
        // With Trust::none neither line applies, and the test authority stays unknown to the
        // client.
        if (c.trust == Trust::own) options.extra_ca_pem = service.ca_pem();
        if (c.trust == Trust::other_authority) options.extra_ca_pem = other.ca_pem();
        // Both host names used in the table mean this machine and the port is the same, so what
        // differs is the name the certificate is checked against.
        auto url = "wss://" + c.host + ":" + std::to_string(service.port()) + "/ws";
        auto ws = connect(url, {{"Authorization", "Bearer secret"}}, options);
        if (c.connects) {
            ASSERT_TRUE(ws) << url << ": " << ws.error().message;
            ASSERT_TRUE(send_text(**ws, "over tls"));
            auto echoed = read(**ws);
            ASSERT_TRUE(echoed) << echoed.error().message;
            EXPECT_EQ(echoed->data, "echo:over tls");
        } else {
            ASSERT_FALSE(ws) << url;
            EXPECT_EQ(ws.error().kind, WsConnectError::Kind::failed) << url;
            // Requires the failure to be about the certificate; a refused connection would also
            // give `failed` and would otherwise pass unnoticed.
            EXPECT_NE(ws.error().message.find("certificate"), std::string::npos) << ws.error().message;
            // Nothing, least of all the token, reached the server.
            EXPECT_TRUE(service.requests().empty()) << url;
        }
    }
}

// A WebSocket server that answers the upgrade and then sends exactly the bytes it is given (in the
// pieces given, each its own write), for frames no well-behaved server library would send. It
// reports the code of the Close frame the client sent back (0: none; -1: the connection ended
// without one).
class RawWsServer {
public:
    // Port 0 lets the system choose a free one, which url() reads back. The acceptor is listening
    // before the thread starts, so a client may connect before serve() reaches accept().
    explicit RawWsServer(std::vector<std::string> pieces, bool with_answer = false)
        : acceptor_(io_, {asio::ip::address_v4::loopback(), 0}) {
        thread_ = std::thread([this, pieces = std::move(pieces), with_answer] { serve(pieces, with_answer); });
    }
    // The thread uses the members of this object, so it has to be joined before they are
    // destroyed.
    ~RawWsServer() {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/raw"; }
    // Blocks until serve() has set the result. Call it once per server: a promise hands out its
    // future a single time.
    int close_code() { return code_.get_future().get(); }

private:
    void serve(const std::vector<std::string>& pieces, bool with_answer) {
        tcp::socket socket(io_);
        boost::system::error_code ec;
        acceptor_.accept(socket, ec);
        if (ec) return code_.set_value(-1);
        // Turns off the coalescing of small writes, so that a piece is not held back to be joined
        // with the next one.
        socket.set_option(tcp::no_delay(true), ec);
        std::string request;
        asio::read_until(socket, asio::dynamic_buffer(request), "\r\n\r\n", ec);
        const std::string marker = "Sec-WebSocket-Key: ";
        auto at = request.find(marker);
        // The length is the line's end minus the start of the value. With the marker at 50 and its
        // 19 characters, the value starts at 69; a line end at 93 gives the 24 characters of a
        // base64-coded 16-byte key.
        std::string key = request.substr(at + marker.size(), request.find("\r\n", at) - at - marker.size());
        // The WebSocket standard defines the accept value as the base64 of the SHA-1 of the key
        // followed by this fixed string. A conforming client drops the connection when it does not
        // match.
        std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
        std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: " +
                             base64_encode(std::string_view(reinterpret_cast<char*>(digest), sizeof digest)) + "\r\n\r\n";
        // Sends the first piece alone, in one write with the headers, so the client may already
        // hold frame bytes when it finishes reading the HTTP answer. Further pieces are not sent
        // in this mode.
        if (with_answer) {
            asio::write(socket, asio::buffer(answer + pieces.front()), ec);
        } else {
            asio::write(socket, asio::buffer(answer), ec);
            for (const auto& piece : pieces) {
                // A write can fail because the client has already refused an earlier piece and
                // left. The error is not acted on here; the read loop below settles the result.
                asio::write(socket, asio::buffer(piece), ec);
                std::this_thread::yield();
            }
        }
        // The client's frames, masked: the first Close frame's code.
        std::string in;
        for (;;) {
            // Takes whole frames off the front of `in`; a break means that more bytes are needed.
            while (in.size() >= 2) {
                std::size_t length = static_cast<unsigned char>(in[1]) & 0x7F;
                // Two fixed bytes and the four-byte mask of a client frame. A Close with a code
                // has length 2 and a header of 6, so 8 bytes in all.
                std::size_t header = 2 + 4;
                if (length == 126) header += 2;
                if (length == 127) header += 8;
                if (in.size() < header) break;
                // 126 is a marker, not a size: the real length is in the next two bytes, high byte
                // first.
                if (length == 126) length = (static_cast<unsigned char>(in[2]) << 8) | static_cast<unsigned char>(in[3]);
                if (in.size() < header + length) break;
                if ((static_cast<unsigned char>(in[0]) & 0x0F) == 0x8) {
                    if (length < 2) return code_.set_value(0);
                    // The mask is the last four bytes of the header, whichever length form came
                    // before it.
                    const auto* mask = reinterpret_cast<const unsigned char*>(in.data() + header - 4);
                    int hi = static_cast<unsigned char>(in[header]) ^ mask[0];
                    int lo = static_cast<unsigned char>(in[header + 1]) ^ mask[1];
                    // The code is sent high byte first: unmasked bytes 0x03 and 0xEA give 3 * 256
                    // + 234 = 1002.
                    return code_.set_value(hi << 8 | lo);
                }
                // Frames other than Close, such as the Pong to a test's Ping, are dropped unread.
                in.erase(0, header + length);
            }
            char buffer[4096];
            std::size_t n = socket.read_some(asio::buffer(buffer), ec);
            if (ec) return code_.set_value(-1);
            in.append(buffer, n);
        }
    }

    // Declared first because the acceptor is built on it and must be destroyed before it.
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::promise<int> code_;
    std::thread thread_;
};

// Frames the protocol forbids that the WebSocket layer would take are refused with 1002: a 64-bit
// length with its top bit set (read, it announced an endless message), and a Close code past the
// ranges an endpoint may send (echoed, it went back to the server as if it were sound).
TEST_F(WebSocketTest, ForbiddenLengthsAndCloseCodesAreRefusedWithAProtocolError) {
    using namespace std::string_literals;
    // 0x82 is a final binary frame and 0x7f says that eight length bytes follow; they read 2^63 +
    // 16. The s suffix keeps the zero bytes, at which a plain C string would end.
    const std::string top_bit = "\x82\x7f\x80\x00\x00\x00\x00\x00\x00\x10"s + "payload";
    const struct {
        const char* name;
        // Where text follows a hex escape it is added as a separate literal: in "\xffbye" the b
        // would be read as another hex digit. The codes are big-endian, so 0x13 0x88 is 19 * 256 +
        // 136 = 5000.
        std::vector<std::string> pieces;
        // 1002 where the client refuses the frame; for the sound codes 4999 and 3000 it is the
        // server's own code coming back.
        int code;  // what the client's Close says
        bool with_answer = false;  // the frames in the same write as the upgrade's answer
    } cases[] = {
        {"64-bit length with its top bit", {top_bit}, 1002},
        {"the same, a byte a write", {"\x82"s, "\x7f"s, "\x80"s, "\0\0\0\0\0\0\x10"s, "payload"s}, 1002},
        {"after a text and a 16-bit-length frame",
         {"\x81\x02hi"s, "\x82\x7e\x01\x00"s + std::string(256, 'b'), top_bit}, 1002},
        {"Close 5000", {"\x88\x02\x13\x88"s}, 1002},
        {"Close 65535 with a reason", {"\x88\x05\xff\xff"s + "bye"}, 1002},
        {"Close 5120, split between its code bytes", {"\x88\x02\x14"s, "\x00"s}, 1002},
        {"Close 5000 in the upgrade's own write", {"\x88\x02\x13\x88"s}, 1002, true},
        {"Close 4999 is sound: echoed", {"\x88\x02\x13\x87"s}, 4999},
        {"Close 3000 after a Ping", {"\x89\x01p"s, "\x88\x02\x0b\xb8"s}, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawWsServer server(c.pieces, c.with_answer);
        auto ws = connect(server.url());
        ASSERT_TRUE(ws) << ws.error().message;
        // Read until the end: nothing of the endless message is handed on.
        for (int i = 0; i < 8; ++i) {
            auto item = read(**ws);
            // The error that ends the connection stops the loop; the bound of 8 keeps a client
            // that goes on delivering items from looping for ever.
            if (!item) break;
            // `too_large` would mean that the forbidden length had been believed and the message
            // skipped as merely over-size.
            EXPECT_NE(item->kind, Kind::too_large);
        }
        EXPECT_EQ(server.close_code(), c.code);
    }
}

// A frame is judged at its header: one announcing more than the frame cap is refused with 1009
// before a byte of its payload came (the server sends none and waits for the client's Close),
// while one within the cap but over the message cap is skipped and the connection stays.
TEST_F(WebSocketTest, FramesAnnouncingPastTheCapAreRefusedWithTooBigAtTheirHeader) {
    using namespace std::string_literals;
    WsOptions options;
    // The message cap lies below the frame cap, which leaves a band from 1001 to 2000 bytes where
    // a message is skipped but the connection goes on.
    options.max_message_bytes = 1000;
    options.max_frame_bytes = 2000;
    const struct {
        const char* name;
        // The lengths sit at the edge of the cap: 0x07d1 is 2001 and refused, 0x07d0 is 2000 and
        // skipped. The fragments announce 0x05dc = 1500 and 0x01f5 = 501, 2001 together, so the
        // cap counts the whole message and not one frame.
        std::vector<std::string> pieces;
        // 1000 in the last case is the server's own Close echoed, which shows that the frame after
        // the skipped payload was still read correctly.
        int code;
        int skipped;  // over-size messages read() reported before the end
    } cases[] = {
        {"2^63 - 1 announced", {"\x82\x7f\x7f\xff\xff\xff\xff\xff\xff\xff"s}, 1009, 0},
        {"2^40 announced in a text frame", {"\x81\x7f\x00\x00\x01\x00\x00\x00\x00\x00"s}, 1009, 0},
        {"one byte past the frame cap", {"\x82\x7e\x07\xd1"s}, 1009, 0},
        {"fragments that together pass it",
         {"\x01\x7e\x05\xdc"s + std::string(1500, 'a'), "\x80\x7e\x01\xf5"s}, 1009, 0},
        {"over the message cap, within the frame cap: skipped",
         {"\x82\x7e\x07\xd0"s + std::string(2000, 'b'), "\x88\x02\x03\xe8"s}, 1000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawWsServer server(c.pieces);
        auto ws = connect(server.url(), {}, options);
        ASSERT_TRUE(ws) << ws.error().message;
        int skipped = 0;
        for (int i = 0; i < 8; ++i) {
            auto item = read(**ws);
            if (!item) break;
            // The comparison adds 1 or 0. The fragmented case expects 0 although its first part is
            // already over the message cap, because the connection is refused before that message
            // is complete.
            skipped += item->kind == Kind::too_large;
        }
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_EQ(server.close_code(), c.code);
    }
}

}  // namespace
}  // namespace orvane
