// The fake web service's live socket, driven by the program's own WebSocket client.
#include "live_socket.hpp"

#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include <future>
#include <optional>

#include "core/websocket.hpp"
#include "fake_service.hpp"
#include "web_service.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using fake::FakeService;
using fake::LiveSocket;
using fake::WebService;
using ReadResult = std::expected<WsMessage, WsError>;

// Connects real WebSocket clients to the live socket and checks who is let in, what a push
// delivers and how a connection ends. The test body is plain blocking code, so run() starts a
// coroutine on the runtime and waits for its result; the fixture's connect, read, ping and close
// go through it. The body is kept in run() until the coroutine has finished, so a lambda may
// capture the caller's variables by reference. The server notices connects and closes in its own
// time, so tests wait for its count before relying on it.
template <class F>
auto run(Runtime& runtime, F body) {
    auto done = asio::co_spawn(runtime.executor(), body(), asio::use_future);
    return done.get();
}

class LiveSocketTest : public ::testing::Test {
protected:
    // Belongs to the fixture, so it outlives the services and clients a test creates, including a
    // client still held after its service has stopped.
    Runtime runtime{2, 1};

    // Takes the headers as they are, so a test can send a wrong Authorization or none at all.
    WebSocket::ConnectResult connect(const FakeService& service, const WsHeaders& headers) {
        std::string url = service.ws_url(fake::kLivePath);
        WsOptions options;
        // The client needs the service's own certificate authority to verify a wss connection.
        options.extra_ca_pem = service.ca_pem();
        return run(runtime, [&]() -> Task<WebSocket::ConnectResult> {
            co_return co_await WebSocket::connect(runtime, url, headers, options);
        });
    }
    WebSocket::ConnectResult connect(const FakeService& service, const std::string& token) {
        return connect(service, {{"Authorization", "Bearer " + token}});
    }
    // A failure comes back as a value, not an exception, so a test can examine how the connection
    // ended.
    ReadResult read(WebSocket& ws) {
        return run(runtime, [&]() -> Task<ReadResult> { co_return co_await ws.read(); });
    }
    // True means only that the Ping was sent. The Pong arrives as a message of its own, for the
    // next read to collect.
    bool ping(WebSocket& ws) {
        return run(runtime, [&]() -> Task<bool> { co_return (co_await ws.ping()).has_value(); });
    }
    bool close(WebSocket& ws) {
        return run(runtime, [&]() -> Task<bool> { co_return (co_await ws.close()).has_value(); });
    }
};

TEST_F(LiveSocketTest, OnlyATokenThatOpensASessionIsAccepted) {
    FakeService service;
    WebService accounts(service);
    LiveSocket live(service, accounts);
    accounts.add_session("orv_valid");
    // Opened and then revoked, so this token was once valid, unlike orv_unknown, which never
    // opened a session.
    accounts.add_session("app-revoked");
    accounts.revoke("app-revoked");
    struct Case {
        const char* name;
        WsHeaders headers;
        bool accepted;
    };
    const Case cases[] = {
        {"session token", {{"Authorization", "Bearer orv_valid"}}, true},
        {"no authorization", {}, false},
        {"unknown token", {{"Authorization", "Bearer orv_unknown"}}, false},
        {"revoked token", {{"Authorization", "Bearer app-revoked"}}, false},
        {"another scheme", {{"Authorization", "Basic orv_valid"}}, false},
        {"empty bearer", {{"Authorization", "Bearer "}}, false},
    };
    // Keeps the accepted connection alive to the end of the test; dropping it would end it and
    // spoil the count below.
    std::vector<std::shared_ptr<WebSocket>> held;
    for (const auto& c : cases) {
        auto ws = connect(service, c.headers);
        if (c.accepted) {
            ASSERT_TRUE(ws) << c.name << ": " << ws.error().message;
            held.push_back(*ws);
        } else {
            ASSERT_FALSE(ws) << c.name;
            // The refusal comes as an HTTP 401 in answer to the upgrade request, before any
            // WebSocket exists.
            EXPECT_EQ(ws.error().kind, WsConnectError::Kind::refused) << c.name;
            EXPECT_EQ(ws.error().status, 401) << c.name;
        }
    }
    // The client may learn that it is connected before the server has counted it, so wait before
    // reading the count.
    EXPECT_TRUE(live.wait_for_connections(1));
    EXPECT_EQ(live.open_count(), 1u);
    // The service records the refused attempts as well: six cases, six requests, one open
    // connection.
    EXPECT_EQ(service.requests_to(fake::kLivePath).size(), std::size(cases));
}

// Plain and TLS: connections stay open answering Pings, and a push reaches each open one as sent.
TEST_F(LiveSocketTest, PushReachesEveryOpenConnectionAndPingsAreAnswered) {
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "wss" : "ws");
        // Each pass has its own service, so counts and sessions do not carry over from ws to wss.
        auto service = tls ? std::make_unique<FakeService>(FakeService::Tls{}) : std::make_unique<FakeService>();
        WebService accounts(*service);
        LiveSocket live(*service, accounts);
        accounts.add_session("orv_one");
        accounts.add_session("app-two");
        // A push returns the number of connections it went to, and with none open that is 0. The
        // clients that connect afterwards do not receive this message.
        EXPECT_EQ(live.push(R"({"type":"notify","id":1,"kind":"admin","title":"nobody"})"), 0u);

        auto one = connect(*service, "orv_one");
        auto two = connect(*service, "app-two");
        ASSERT_TRUE(one) << one.error().message;
        ASSERT_TRUE(two) << two.error().message;
        // Both must be registered before the push, or it would reach fewer than two.
        ASSERT_TRUE(live.wait_for_connections(2));

        // The first star takes the shared pointer out of the connect result, the second reaches
        // the WebSocket itself.
        for (auto* ws : {&**one, &**two}) {
            ASSERT_TRUE(ping(*ws));
            // The Pong has to be read here, or it would be the first message the reads after the
            // push find.
            auto pong = read(*ws);
            ASSERT_TRUE(pong) << pong.error().message;
            EXPECT_EQ(pong->kind, WsMessage::Kind::pong);
        }

        // Sent as it is, spacing and key order included.
        const std::string message = R"({"type":"notify", "t":1700000000000,"id":7,"kind":"admin","title":"Bảo trì"})";
        EXPECT_EQ(live.push(message), 2u);
        for (auto* ws : {&**one, &**two}) {
            auto got = read(*ws);
            ASSERT_TRUE(got) << got.error().message;
            EXPECT_EQ(got->kind, WsMessage::Kind::text);
            EXPECT_EQ(got->data, message);
        }

        // A run of messages reaches each connection whole and in order.
        std::vector<std::string> run_of;
        // The ids run from 0 to 299, so a lost, repeated or swapped message shows up as a mismatch
        // at its place.
        for (int i = 0; i < 300; ++i) run_of.push_back(R"({"type":"notify-revoke","id":)" + std::to_string(i) + "}");
        // The result counts connections, not messages: 2, not 600.
        EXPECT_EQ(live.push(std::span<const std::string>(run_of)), 2u);
        // The first connection is read to the end before the second is touched, so the second's
        // 300 messages have to wait for it undamaged.
        for (auto* ws : {&**one, &**two}) {
            for (const auto& expected : run_of) {
                auto got = read(*ws);
                ASSERT_TRUE(got) << got.error().message;
                ASSERT_EQ(got->data, expected);
            }
        }

        // A connection the client closed is no longer pushed to; the other stays.
        ASSERT_TRUE(close(**one));
        // The server learns of the close a little later. This polls for up to 200 times 10 ms,
        // about two seconds, and the check after it decides.
        for (int i = 0; i < 200 && live.open_count() != 1; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(live.open_count(), 1u);
        EXPECT_EQ(live.push(R"({"type":"notify-revoke","id":7})"), 1u);
        // The next message read is the new one, so nothing from the earlier run was sent twice.
        auto revoke = read(**two);
        ASSERT_TRUE(revoke) << revoke.error().message;
        EXPECT_EQ(revoke->data, R"({"type":"notify-revoke","id":7})");
    }
}

TEST_F(LiveSocketTest, StoppingTheServiceEndsOpenConnections) {
    // Declared outside the block so the client survives the service; optional because it is filled
    // only once the service is running.
    std::optional<WebSocket::ConnectResult> ws;
    {
        FakeService service;
        WebService accounts(service);
        LiveSocket live(service, accounts);
        accounts.add_session("orv_one");
        ws = connect(service, "orv_one");
        ASSERT_TRUE(*ws) << (*ws).error().message;
        ASSERT_TRUE(live.wait_for_connections(1));
    }  // would hang here if the live connection held the service
    // The three stars go through the optional, the connect result and the shared pointer.
    auto end = read(***ws);
    // The server hung up: perhaps a Close first, then the end.
    if (end && end->kind == WsMessage::Kind::close) end = read(***ws);
    ASSERT_FALSE(end);
    // Cancelled would mean that the client's own side had given up the read; here the end has to
    // come from the server.
    EXPECT_NE(end.error().kind, WsError::Kind::cancelled);
}

}  // namespace
}  // namespace orvane
