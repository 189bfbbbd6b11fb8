// The voice session against the fake web service's WebSocket side: statuses, the ready gate for
// packets, pings and the round trip, close codes, back-off and retargeting.
#include "voice/session.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "fake_service.hpp"
#include "hostile.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_ws_server.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using fake::WsConnection;
using fake::WsEvent;

struct VoiceServer : testing::ScriptedWsServer {
    explicit VoiceServer(fake::FakeService& service) : ScriptedWsServer(service, "/api/voice") {}
};

// The next frame of `kind`, skipping others; none when the connection ends first or time runs out.
std::optional<WsEvent> next_of(WsConnection& c, WsEvent::Kind kind) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto event = c.next(100ms);
        if (!event) continue;
        if (event->kind == kind) return event;
        if (event->kind == WsEvent::Kind::ended) return std::nullopt;
    }
    return std::nullopt;
}

class VoiceSession : public ::testing::Test {
protected:
    void SetUp() override {
        auto [tx, rx] = make_engine_channel(real_clock());
        engine_rx.emplace(std::move(rx));
        VoiceSessionParts parts{
            .runtime = &runtime,
            .engine = std::move(tx),
            .targets = targets,
            .packets = packets,
            .status = status,
            .options = {},
        };
        parts.options.now_ms = [this] { return now_ms.load(); };
        parts.options.clock = &clock;
        parts.options.backoff_sleep = [this](std::chrono::milliseconds d) -> Task<void> {
            {
                std::lock_guard g(lock);
                pauses.push_back(d);
            }
            return sleep_for(1ms);
        };
        tune(parts.options);
        session = asio::co_spawn(runtime.strand(), voice_session(std::move(parts)), asio::use_future);
    }
    void TearDown() override {
        targets->close();
        EXPECT_EQ(session.wait_for(10s), std::future_status::ready);
    }

    // Options a test of its own sets before the session starts.
    virtual void tune(VoiceSessionOptions&) {}

    void start(std::string token = "tok-1") { targets->send(VoiceTargetAddress{service.ws_url("/api/voice"), std::move(token)}); }

    bool wait_status(const std::function<bool(const VoiceStatus&)>& pred) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (pred(status->get())) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    bool wait_state(std::string_view s) {
        return wait_status([&](const VoiceStatus& v) { return v.status == s; });
    }

    // Engine messages that arrived within `limit`.
    std::vector<VoiceEngineMsg> engine_messages(std::chrono::milliseconds limit = 50ms) {
        std::vector<VoiceEngineMsg> out;
        auto deadline = real_clock().steady_now() + limit;
        for (;;) {
            auto got = engine_rx->receive_until(deadline);
            if (!got.msg) return out;
            out.push_back(std::move(*got.msg));
        }
    }

    std::vector<std::chrono::milliseconds> pauses_taken() {
        std::lock_guard g(lock);
        return pauses;
    }

    fake::FakeService service;
    VoiceServer server{service};
    Runtime runtime{2, 2};
    std::shared_ptr<VoiceTargetQueue> targets = std::make_shared<VoiceTargetQueue>();
    std::shared_ptr<VoicePacketQueue> packets = std::make_shared<VoicePacketQueue>();
    std::shared_ptr<SharedVoiceStatus> status = std::make_shared<SharedVoiceStatus>();
    std::optional<EngineReceiver> engine_rx;
    std::atomic<std::uint64_t> now_ms{1'000'000};
    ManualClock clock;
    std::mutex lock;
    std::vector<std::chrono::milliseconds> pauses;
    std::future<void> session;
};

TEST_F(VoiceSession, PacketsFlowOnlyAfterReadyAndControlMessagesReachTheStatus) {
    std::promise<void> done;
    std::vector<std::string> sent_binaries;
    std::string authorization;
    bool pinged_before_ready = false;
    server.then([&](WsConnection& c) {
        authorization = c.request().header("authorization");
        c.accept();
        // The first ping comes at once, before the server said ready.
        auto ping = next_of(c, WsEvent::Kind::text);
        pinged_before_ready = ping && ping->data == R"({"type":"ping","c":1000000})";
        // Before ready: the client's packets are dropped and the server's are not passed on.
        packets->send({9, 9, 9});
        c.send_binary(std::string("\x01\x00\x00\x07", 4));
        std::this_thread::sleep_for(50ms);
        c.send_text(R"({"type":"ready","radius":75})");
        c.send_text(R"({"type":"status","inGame":true})");
        c.send_text(R"({"type":"pong","c":999958})");
        c.send_text("not a message");
        c.send_binary(std::string("\x01\x02\x00\x08", 4));
        auto binary = next_of(c, WsEvent::Kind::binary);
        if (binary) sent_binaries.push_back(binary->data);
        done.set_value();
        c.hold();
    });
    packets->send({7, 7});  // made before any connection: never sent
    start();
    ASSERT_TRUE(wait_state(voice_state::open));
    ASSERT_TRUE(wait_status([](const VoiceStatus& s) { return s.rttMs == 42u && s.inGame; }));
    EXPECT_EQ(status->get().radius, 75u);
    packets->send({1, 2, 3});
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);

    EXPECT_EQ(authorization, "Bearer tok-1");
    EXPECT_TRUE(pinged_before_ready);
    EXPECT_EQ(sent_binaries, std::vector<std::string>{std::string("\x01\x02\x03", 3)});
    auto messages = engine_messages();
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<voice_msg::Packet>(messages[0]));
    EXPECT_EQ(std::get<voice_msg::Packet>(messages[0]).bytes, (std::vector<std::uint8_t>{1, 2, 0, 8}));
}

TEST_F(VoiceSession, CloseCodesDecideBetweenStoppingAndRetrying) {
    struct Case {
        std::optional<std::uint16_t> code;
        std::string_view status;
        bool retries;
    };
    const Case cases[] = {
        {4401, voice_state::unauthorized, false},
        {4409, voice_state::off, false},
        {1000, voice_state::reconnecting, true},
        {std::nullopt, voice_state::reconnecting, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code ? std::to_string(*c.code) : "no code");
        const int before = server.connections();
        server.then([&](WsConnection& ws) {
            ws.accept();
            ws.send_text(R"({"type":"ready","radius":10})");
            std::this_thread::sleep_for(30ms);
            ws.close(c.code);
        });
        start();
        ASSERT_TRUE(server.await_connections(before + 1));
        if (c.retries) {
            // The refused attempts that follow keep the status "reconnecting".
            ASSERT_TRUE(server.await_connections(before + 2));
            EXPECT_EQ(status->get().status, voice_state::reconnecting);
            targets->send(std::nullopt);
            ASSERT_TRUE(wait_state(voice_state::off));
            EXPECT_TRUE(engine_messages().empty());
        } else {
            ASSERT_TRUE(wait_state(c.status));
            auto messages = engine_messages();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_FALSE(std::get<voice_msg::SetActive>(messages.at(0)).active);
            std::this_thread::sleep_for(50ms);
            EXPECT_EQ(server.connections(), before + 1);  // nothing retried
        }
        EXPECT_EQ(status->get().radius, 0u);
    }
}

TEST_F(VoiceSession, BackOffDoublesToEightAndStartsOverAfterAProvenConnection) {
    start();
    ASSERT_TRUE(server.await_connections(6));
    ASSERT_TRUE(wait_status([&](const VoiceStatus&) { return pauses_taken().size() >= 5; }));
    auto taken = pauses_taken();
    taken.resize(5);
    EXPECT_EQ(taken, (std::vector<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 8s}));

    // The refused attempts go on until the target goes: stop them before counting afresh.
    targets->send(std::nullopt);
    ASSERT_TRUE(wait_state(voice_state::off));

    // Only a connection declared ready that stayed open for proven_after (30 s on the session's
    // clock) starts the back-off over: not one without Ready, not one that said Ready and dropped.
    server.then([](WsConnection& c) {
        c.accept();
        std::this_thread::sleep_for(30ms);
        c.drop();
    });
    server.then([](WsConnection& c) {
        c.accept();
        c.send_text(R"({"type":"ready","radius":1})");
        std::this_thread::sleep_for(30ms);
        c.drop();
    });
    server.then([this](WsConnection& c) {
        c.accept();
        c.send_text(R"({"type":"ready","radius":1})");
        // Pings keep the connection alive while the clock moves on.
        if (!next_of(c, WsEvent::Kind::text)) return;
        clock.advance(30s);
        c.drop();
    });
    {
        std::lock_guard g(lock);
        this->pauses.clear();
    }
    start();
    ASSERT_TRUE(wait_status([&](const VoiceStatus&) { return pauses_taken().size() >= 4; }));
    taken = pauses_taken();
    taken.resize(4);
    EXPECT_EQ(taken, (std::vector<std::chrono::milliseconds>{1s, 2s, 1s, 2s}));
}

// A relay that says Ready and closes at once, over a minute of the session's waits: 10 attempts
// (at 0, 1, 3, 7, 15, 23, 31, 39, 47 and 55 s), where a fresh start after each Ready made 57.
TEST_F(VoiceSession, ARelayThatSaysReadyAndDropsIsAskedTenTimesAMinute) {
    fake::HostileSockets hostile(service);
    hostile.serve("/api/voice", fake::HostileUpgrade::accept_say_then_close, R"({"type":"ready","radius":1})");
    start();
    ASSERT_TRUE(wait_status([&](const VoiceStatus&) { return pauses_taken().size() >= 10; }));
    auto taken = pauses_taken();
    taken.resize(10);
    EXPECT_EQ(taken, (std::vector<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 8s, 8s, 8s, 8s, 8s, 8s}));
    std::chrono::milliseconds before_last{0};
    for (std::size_t i = 0; i + 1 < taken.size(); ++i) before_last += taken[i];
    EXPECT_LT(before_last, 60s);  // the tenth attempt falls within the minute
    EXPECT_GE(before_last + taken.back(), 60s);  // and the eleventh past it
    EXPECT_GE(hostile.attempts("/api/voice").size(), 10u);
}

TEST_F(VoiceSession, TargetMessagesCloseAnOpenSocketFirst) {
    struct Case {
        bool same_target;  // else none
        std::string_view status;
    };
    // The none case comes last: its second script is never used.
    for (const Case& c : {Case{true, voice_state::open}, Case{false, voice_state::off}}) {
        SCOPED_TRACE(c.same_target ? "same target" : "none");
        std::promise<std::optional<WsEvent>> closed;
        server.then([&](WsConnection& ws) {
            ws.accept();
            ws.send_text(R"({"type":"ready","radius":5})");
            closed.set_value(next_of(ws, WsEvent::Kind::close));
        });
        server.then([](WsConnection& ws) {
            ws.accept();
            ws.send_text(R"({"type":"ready","radius":6})");
            ws.hold();
        });
        start();
        ASSERT_TRUE(wait_status([](const VoiceStatus& s) { return s.status == voice_state::open && s.radius == 5; }));
        if (c.same_target) start();
        else targets->send(std::nullopt);
        auto frame = closed.get_future().get();
        ASSERT_TRUE(frame.has_value());
        EXPECT_FALSE(frame->code.has_value());  // a close frame without a code
        // The same target connects again at once; none leaves the session off.
        ASSERT_TRUE(wait_status([&](const VoiceStatus& s) {
            return s.status == c.status && (!c.same_target || s.radius == 6);
        }));
        EXPECT_TRUE(engine_messages().empty());  // the handle deactivates the engine, not the session
        targets->send(std::nullopt);
        ASSERT_TRUE(wait_state(voice_state::off));
    }
}

TEST_F(VoiceSession, AnUnusableTargetStopsWithTheAddressError) {
    const VoiceTargetAddress unusable[] = {
        {"not a url", "tok"},
        {service.ws_url("/api/voice"), "tok\r\nX-Injected: 1"},
    };
    for (const auto& target : unusable) {
        SCOPED_TRACE(target.url);
        status->with_lock([](VoiceStatus& s) { s.error.reset(); });
        targets->send(target);
        ASSERT_TRUE(wait_state(voice_state::error));
        EXPECT_EQ(status->get().error, std::string(kVoiceAddressError));
        auto messages = engine_messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_FALSE(std::get<voice_msg::SetActive>(messages.at(0)).active);
        targets->send(std::nullopt);
        ASSERT_TRUE(wait_state(voice_state::off));
        EXPECT_EQ(status->get().error, std::string(kVoiceAddressError));  // the session never clears it
    }
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(VoiceSession, ClosingTheTargetChannelClosesTheSocketAndEnds) {
    std::promise<bool> closed;
    server.then([&](WsConnection& ws) {
        ws.accept();
        ws.send_text(R"({"type":"ready","radius":5})");
        closed.set_value(next_of(ws, WsEvent::Kind::close).has_value());
    });
    start();
    ASSERT_TRUE(wait_state(voice_state::open));
    targets->close();
    EXPECT_TRUE(closed.get_future().get());
    ASSERT_EQ(session.wait_for(10s), std::future_status::ready);
    auto messages = engine_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(std::get<voice_msg::SetActive>(messages.at(0)).active);
}

class VoiceSessionDeadlines : public VoiceSession {
protected:
    void tune(VoiceSessionOptions& options) override {
        options.keepalive = 50ms;
        options.ready_limit = 500ms;
        options.idle_limit = 1s;
    }
};

// A relay that accepts and then does not speak is given up, so the card does not stay on
// "reconnecting" for ever: without Ready by ready_limit, or silent for idle_limit once ready.
TEST_F(VoiceSessionDeadlines, ARelayThatIsNotReadyInTimeOrFallsSilentIsGivenUp) {
    // Answers the client's pings until it goes, optionally after Ready.
    auto answering = [](bool ready, int pongs_then_silence) {
        return [ready, pongs_then_silence](WsConnection& c) {
            c.accept();
            if (ready) c.send_text(R"({"type":"ready","radius":10})");
            for (int answered = 0; answered < pongs_then_silence;) {
                auto event = c.next(5s);
                if (!event || event->kind == WsEvent::Kind::ended) return;
                if (event->kind == WsEvent::Kind::text) {
                    c.send_text(R"({"type":"pong","c":1})");
                    ++answered;
                }
            }
            c.hold();
        };
    };
    struct Case {
        const char* name;
        VoiceServer::Script script;
        const char* warning;
        bool was_open;
    };
    const Case cases[] = {
        {"accepts and says nothing", [](WsConnection& c) { c.hold(); },
         "[orvane_lib][WARN] voice relay not ready in time, reconnecting", false},
        {"answers pings but is never ready", answering(false, 1000),
         "[orvane_lib][WARN] voice relay not ready in time, reconnecting", false},
        {"ready, then answers three pings and falls silent", answering(true, 3),
         "[orvane_lib][WARN] voice socket idle, reconnecting", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log(true);
        // Each case under a token of its own: an attempt of the case before, under way when that
        // one turned voice off, may reach the server late and must not count as this case's.
        const std::string token = std::string("tok-") + std::to_string(&c - cases);
        server.only_from("Bearer " + token);
        const int before = server.connections();
        server.then(c.script);
        start(token);
        ASSERT_TRUE(server.await_connections(before + 1));
        if (c.was_open) ASSERT_TRUE(wait_state(voice_state::open));
        // The next attempt (refused: no script) comes once the silent connection was given up.
        ASSERT_TRUE(server.await_connections(before + 2));
        EXPECT_EQ(status->get().status, voice_state::reconnecting);
        auto lines = log.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.warning), lines.end());
        targets->send(std::nullopt);
        ASSERT_TRUE(wait_state(voice_state::off));
    }
}

// A relay that is ready and answers its pings keeps the connection far past both limits.
TEST_F(VoiceSessionDeadlines, ARelayThatKeepsTalkingStaysOpen) {
    std::promise<void> talked;
    server.then([&](WsConnection& c) {
        c.accept();
        c.send_text(R"({"type":"ready","radius":10})");
        // 50 pings at 50 ms: 2.5 s, over two idle limits and five ready limits.
        for (int answered = 0; answered < 50;) {
            auto event = c.next(5s);
            if (!event || event->kind == WsEvent::Kind::ended) return;
            if (event->kind == WsEvent::Kind::text && c.send_text(R"({"type":"pong","c":1})")) ++answered;
        }
        talked.set_value();
        c.hold();
    });
    testing::LogCapture log(true);
    start();
    ASSERT_EQ(talked.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(status->get().status, voice_state::open);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_TRUE(log.lines().empty());
    targets->send(std::nullopt);
    ASSERT_TRUE(wait_state(voice_state::off));
}

TEST(VoiceRoundTrip, ClampsToTheRangeOfItsField) {
    struct Case {
        std::uint64_t sent, now;
        std::uint32_t rtt;
    };
    for (const Case& c : {Case{100, 142, 42}, Case{200, 100, 0}, Case{0, 5'000'000'000ull, 4294967295u}}) {
        EXPECT_EQ(voice_round_trip_ms(c.sent, c.now), c.rtt) << c.sent << " " << c.now;
    }
}

}  // namespace
}  // namespace orvane
