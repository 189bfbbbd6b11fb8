// The live feed against the fake web service's live socket: statuses, keep-alive, back-off,
// refusal and sign-out, delivery to the pages, and TLS.
#include "live/feed.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "kernel/flags.hpp"
#include "auth/session.hpp"
#include "core/json_writer.hpp"
#include "fake_service.hpp"
#include "hostile.hpp"
#include "live/message_codec.hpp"
#include "support/account_support.hpp"
#include "support/scripted_ws_server.hpp"
#include "support/test_app.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using fake::WsConnection;
using fake::WsEvent;
using testing::LogCapture;
using testing::StepSleeper;
using testing::TestApp;

// The service's side of successive live connections: each connection takes the next script.
struct LiveSocket : testing::ScriptedWsServer {
    explicit LiveSocket(fake::FakeService& service) : ScriptedWsServer(service, "/api/ws") {}
};

// Reads the client's frames until `kind` arrives; the frames before it are returned too.
std::vector<WsEvent> until(WsConnection& c, WsEvent::Kind kind, std::chrono::milliseconds limit = 5s) {
    // Returns what came even when the limit runs out, so a caller must look at the last event's
    // kind before relying on it.
    std::vector<WsEvent> seen;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits in slices of 100 ms so that the deadline is looked at again between them; an empty
        // result means only that nothing came in this slice.
        auto event = c.next(100ms);
        if (!event) continue;
        seen.push_back(*event);
        // The end of the connection stops the reading too, so a client that leaves without the
        // awaited frame does not use up the whole limit.
        if (event->kind == kind || event->kind == WsEvent::Kind::ended) break;
    }
    return seen;
}

// Status events carry a JSON string, quotes included, so the raw payload for off is "off" with its
// quotes. Tests that compare payloads directly build the expected text here.
std::string json_text(std::string_view status) {
    std::string out;
    json::append_string(out, status);
    return out;
}

// Runs a feed for `app` and waits until it has told its first status ("off"), so that a session
// sent afterwards is seen as a change. The events taken meanwhile go to `seen`.
std::future<void> spawn_feed(TestApp& app, std::shared_ptr<LiveChannel> live, LiveFeedOptions options,
                             std::vector<testing::EmittedEvent>& seen) {
    // The feed runs on the app's strand, and the future becomes ready when the feed ends, which
    // the tests bring about by closing the channel.
    auto running = asio::co_spawn(app.runtime.strand(), run_live_feed(app.app, std::move(live), std::move(options)),
                                  asio::use_future);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline &&
           std::none_of(seen.begin(), seen.end(), [](auto& e) { return e.event == "live://status"; })) {
        // take_events hands over each event once, so whatever is drained while waiting has to be
        // kept in seen for the caller's later checks.
        for (auto& e : app.shell.take_events()) seen.push_back(std::move(e));
        std::this_thread::sleep_for(1ms);
    }
    return running;
}

class LiveFeed : public ::testing::Test {
protected:
    void SetUp() override {
        // This flag is global to the process and may still be set by an earlier test.
        LOGGED_IN.store(false);
        t.state.live.set(channel);
    }
    void TearDown() override {
        // Closing the channel ends the feed, which is then waited for, and the runtime stops last:
        // a feed on a stopped runtime could no longer run to its end. A test that never started
        // one has no valid future to wait on.
        channel->close();
        if (feed.valid()) feed.wait_for(10s);
        t.runtime.stop();
    }

    void start(LiveFeedOptions options) { feed = spawn_feed(t, channel, std::move(options), events); }
    void start() { start(fast()); }
    // Short back-off units with long keep-alive and idle limits, so that after the first Ping
    // neither later Pings nor idleness disturb a test that does not ask for them.
    LiveFeedOptions fast() {
        LiveFeedOptions options;
        options.backoff_unit = 10ms;
        options.keepalive = 10s;
        options.idle_limit = 30s;
        return options;
    }
    // The credential is stored before the session is applied, because the feed may be refused at
    // once and then looks for the refused token in the store.
    void sign_in(const std::string& token) {
        t.credentials.put("Orvane", token);
        apply_session(t.app, token);
    }

    // Collects events as they come; waits (real time) until `done` holds for what came so far.
    bool await_events(const std::function<bool(const std::vector<testing::EmittedEvent>&)>& done,
                      std::chrono::milliseconds limit = 10s) {
        // Each round drains the shell before asking done, and done is asked at least once, even
        // when the limit is zero.
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (auto& e : t.shell.take_events()) events.push_back(std::move(e));
            if (done(events)) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
    }
    std::vector<std::string> payloads(std::string_view event) const {
        std::vector<std::string> out;
        for (auto& e : events)
            if (e.event == event) out.push_back(e.payload);
        return out;
    }
    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        // Takes the text out of its JSON quotes; a payload that is some other JSON value is kept
        // as it stands, so a comparison shows it.
        for (auto& p : payloads("live://status")) out.push_back(json::parse(p)->if_string() ? *json::parse(p)->if_string() : p);
        return out;
    }
    bool await_status_count(std::size_t n, std::chrono::milliseconds limit = 10s) {
        return await_events([&](auto&) { return statuses().size() >= n; }, limit);
    }
    // Searches the whole history, so a status told earlier satisfies it at once. To wait for a
    // second "open", use await_status_count.
    bool await_status(std::string_view status, std::chrono::milliseconds limit = 10s) {
        return await_events(
            [&](auto&) {
                auto s = statuses();
                return std::find(s.begin(), s.end(), status) != s.end();
            },
            limit);
    }
    // The statuses that followed the last `after`.
    std::vector<std::string> statuses_after(std::string_view after) const {
        // The search runs from the back, and base() of the reverse iterator is the entry just
        // after the one found. For off, connecting, open, off and "open" the result is off alone.
        // A status that was never told gives an empty list, the same as one that nothing followed.
        auto s = statuses();
        auto it = std::find(s.rbegin(), s.rend(), after);
        return it == s.rend() ? std::vector<std::string>{} : std::vector<std::string>(it.base(), s.end());
    }

    StepSleeper sleeper;  // outlives the feed, which may be waiting in it
    fake::FakeService service;
    LiveSocket socket{service};
    TestApp t{Settings::default_(), service.base_url()};
    // Starts without a session, so the feed's first status is "off".
    std::shared_ptr<LiveChannel> channel = std::make_shared<LiveChannel>(std::nullopt);
    std::future<void> feed;
    // Everything drained so far in this test. The helpers above read their answers from this list,
    // so events taken from the shell by hand must be added to it.
    std::vector<testing::EmittedEvent> events;
};

// The limit itself is not yet idle: with 40 s allowed, 40 s of silence passes and one nanosecond
// more does not. A now that lies before the last sign of life, as in the -5 s case, counts as not
// idle.
TEST(LiveIdle, StrictlyMoreThanTheLimitAndNeverBackwards) {
    using Tp = std::chrono::steady_clock::time_point;
    const Tp last{std::chrono::seconds(1000)};
    struct Case {
        std::chrono::nanoseconds since;
        bool idle;
    } cases[] = {
        {0s, false}, {39s, false}, {40s, false}, {40s + 1ns, true}, {55s, true}, {-5s, false},
    };
    for (const auto& c : cases) EXPECT_EQ(live_idle(last, last + c.since, 40s), c.idle) << c.since.count();
}

TEST_F(LiveFeed, SignedOutIsOffAndTheStatusIsReadableAtOnce) {
    // Tells "off" once before the feed exists, and the feed tells it again on its own. spawn_feed
    // may return on the first of them, so the test waits for two.
    set_live_status(t.app, kLiveOff);
    start();
    ASSERT_TRUE(await_status_count(2));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"off", "off"}));
    EXPECT_EQ(LIVE_STATUS.get(), "off");
    EXPECT_EQ(payloads("live://status").front(), json_text("off"));
    EXPECT_EQ(socket.connections(), 0);
}

TEST_F(LiveFeed, OpensWithTheBearerPingsAtOnceAndEveryPeriodAndClosesWithoutCodeOnSignOut) {
    std::promise<std::string> authorization;
    std::promise<std::vector<WsEvent>> received;
    std::promise<void> pinged_twice;
    ManualClock clock;
    // Set before the feed starts, so that its keep-alive runs on this clock from the beginning and
    // moves only when the script advances it.
    t.app.clock = &clock;
    socket.then([&](WsConnection& c) {
        authorization.set_value(c.request().header("authorization"));
        c.accept();
        // The first Ping comes at once, while the feed's clock stands still; the next one once
        // the clock has moved by a period.
        std::vector<WsEvent> got;
        if (auto first = c.next(5s)) got.push_back(*first);
        // Exactly the keep-alive period set below; a shorter step would leave the second Ping
        // waiting.
        clock.advance(2s);
        if (auto second = c.next(5s)) got.push_back(*second);
        pinged_twice.set_value();
        // Reads on until the Close, so that its missing code can be checked as the last event.
        auto rest = until(c, WsEvent::Kind::close, 10s);
        got.insert(got.end(), rest.begin(), rest.end());
        received.set_value(got);
        c.wait_ended();
    });
    auto options = fast();
    options.keepalive = 2s;
    start(options);
    ASSERT_TRUE(await_status("off"));
    sign_in("orv_token-1");
    ASSERT_TRUE(await_status("open"));
    EXPECT_EQ(authorization.get_future().get(), "Bearer orv_token-1");
    EXPECT_EQ(LIVE_STATUS.get(), "open");
    EXPECT_EQ(statuses(), (std::vector<std::string>{"off", "connecting", "open"}));

    // Signing out before both Pings have arrived could close the connection early and leave too
    // few events to check.
    ASSERT_EQ(pinged_twice.get_future().wait_for(10s), std::future_status::ready);
    apply_session(t.app, std::nullopt);
    auto got = received.get_future().get();
    // Two Pings and the Close at least.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0].kind, WsEvent::Kind::ping);
    EXPECT_EQ(got[0].data, "");
    EXPECT_EQ(got[1].kind, WsEvent::Kind::ping);
    EXPECT_EQ(got[1].data, "");
    EXPECT_EQ(got.back().kind, WsEvent::Kind::close);
    EXPECT_FALSE(got.back().code.has_value()) << "the Close frame carries no code";

    ASSERT_TRUE(await_events([&](auto&) { return !statuses_after("open").empty(); }));
    // Five back-off units, long enough for a wrong attempt to reconnect to show up in the statuses
    // or the connection count.
    std::this_thread::sleep_for(50ms);
    for (auto& e : t.shell.take_events()) events.push_back(std::move(e));
    EXPECT_EQ(statuses_after("open"), (std::vector<std::string>{"off"}));
    EXPECT_EQ(socket.connections(), 1) << "no attempt while signed out";
}

TEST_F(LiveFeed, DeliversTheCodecFormInOrderAndDropsWhatDoesNotDecode) {
    // Unlike the codec's own form, this has the id before the type and a key the message does not
    // know, so a raw frame passed on to the pages would be noticed.
    const std::string notify = R"({"id":7,"unknown":[1,2],"type":"notify-revoke","t":5})";
    const std::string server = R"({"type":"server","t":1.5,"name":"Orvane #1","online":3,"maxPlayers":100,"map":"Gateway","reachable":true})";
    std::promise<void> done;
    socket.then([&](WsConnection& c) {
        c.accept();
        c.send_text(notify);
        c.send_text("{not json");
        c.send_text(R"({"type":"no-such-kind"})");
        c.send_binary("\x01\x02");
        c.send_text(std::string(live_message_max_bytes + 1, ' '));  // over the limit, never read
        // Comes after the frames that must be dropped. Its arrival shows that none of them ended
        // the connection or held up what followed.
        c.send_text(server);
        // Keeps the script from returning, and so the connection in use, until the checks are
        // over.
        done.get_future().wait();
    });
    start();
    sign_in("orv_token-1");
    ASSERT_TRUE(await_events([&](auto&) { return payloads("live://msg").size() >= 2; }));

    // Goes through the same codec as the feed, so it shows that the codec was used, not that its
    // output is right; the direct checks on msgs[0] below look at the text itself.
    auto expected = [](const std::string& text) {
        std::string out;
        EXPECT_TRUE(encode_live_message(*parse_live_message(text), out));
        return out;
    };
    auto msgs = payloads("live://msg");
    ASSERT_EQ(msgs, (std::vector<std::string>{expected(notify), expected(server)}));
    EXPECT_NE(msgs[0], notify) << "the pages get the written form, not the raw frame";
    // rfind with position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(msgs[0].rfind(R"({"type":"notify-revoke")", 0), 0u);
    EXPECT_EQ(msgs[0].find("unknown"), std::string::npos);
    EXPECT_EQ(statuses_after("connecting"), (std::vector<std::string>{"open"})) << "the connection stayed up";
    EXPECT_TRUE(std::all_of(events.begin(), events.end(), [](auto& e) { return e.label == "*"; }));
    done.set_value();
}

TEST_F(LiveFeed, UnreachableServiceBacksOff1248And8Units) {
    auto options = fast();
    // The sleeper stands in for the back-off waits: it records each length and holds the feed
    // until the test releases that wait.
    options.backoff_sleep = sleeper.function();
    LogCapture log(true);
    start(options);
    asio::io_context io;
    std::uint16_t port;
    {
        // Port 0 makes the system choose a free port. The acceptor closes at the end of the block,
        // so nothing listens there any more and the attempts fail.
        asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
        port = acceptor.local_endpoint().port();
    }
    // Sent straight to the channel, since this address is not the service's.
    channel->send(LiveSession{"ws://127.0.0.1:" + std::to_string(port) + "/api/ws", "orv_token-1"});
    for (std::size_t n = 1; n <= 5; ++n) {
        ASSERT_TRUE(sleeper.await_started(n));
        sleeper.release(n);
    }
    // The sixth wait is never released, so no seventh attempt adds statuses while they are
    // checked.
    ASSERT_TRUE(sleeper.await_started(6));
    auto d = sleeper.durations();
    d.resize(6);
    // In units of 10 ms: 1, 2, 4, then 8, where the doubling stops.
    EXPECT_EQ(d, (std::vector<std::chrono::milliseconds>{10ms, 20ms, 40ms, 80ms, 80ms, 80ms}));
    // One "off", two statuses around the first attempt, and two for each of the five later ones: 1
    // + 2 + 10.
    ASSERT_TRUE(await_status_count(13));
    // "connecting" first, then "reconnecting" before every wait and before every later attempt.
    auto s = statuses();
    EXPECT_EQ(std::vector<std::string>(s.begin(), s.begin() + 3), (std::vector<std::string>{"off", "connecting", "reconnecting"}));
    EXPECT_TRUE(std::all_of(s.begin() + 2, s.end(), [](auto& x) { return x == "reconnecting"; }));
    auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // Only the start of the line is compared, because the reason after it comes from the failed
    // connection.
    EXPECT_EQ(lines[0].rfind("[orvane_lib::live][WARN] live connect failed: ", 0), 0u) << lines[0];
}

TEST_F(LiveFeed, ASessionChangeDuringTheWaitRetriesAtOnceThenWaitsTwoUnits) {
    auto options = fast();
    options.backoff_sleep = sleeper.function();
    start(options);
    // The test needs this connection to fail, so nothing may be listening on this local port.
    channel->send(LiveSession{"ws://127.0.0.1:9/api/ws", "orv_token-1"});
    ASSERT_TRUE(sleeper.await_started(1));
    ASSERT_TRUE(await_status_count(3));  // off, connecting, reconnecting
    channel->send(LiveSession{"ws://127.0.0.1:9/api/ws", "orv_token-2"});  // never released: the change ends the wait
    // The first wait was not released, so a second one can begin only if the new session cut the
    // first short.
    ASSERT_TRUE(sleeper.await_started(2));
    // The change of session skips the rest of the wait but does not start the back-off over: the
    // next failure waits two units, not one.
    EXPECT_EQ(sleeper.durations(), (std::vector<std::chrono::milliseconds>{10ms, 20ms}));
    ASSERT_TRUE(await_status_count(5));
    // The attempt after the change is still told as "reconnecting", unlike a new token on an open
    // connection, which is told as "connecting".
    EXPECT_EQ(statuses(), (std::vector<std::string>{"off", "connecting", "reconnecting", "reconnecting", "reconnecting"}));
}

TEST_F(LiveFeed, ServerCloseReconnectsAfterOneUnitWithReconnecting) {
    auto options = fast();
    options.backoff_sleep = sleeper.function();
    socket.then([](WsConnection& c) {
        c.accept();
        c.close(1000);
    });
    // The second attempt is refused with 503, an ordinary failure: it leads to another wait and
    // not to a sign-out, as 401 would.
    socket.then([](WsConnection& c) { c.refuse(503); });
    start(options);
    sign_in("orv_token-1");
    ASSERT_TRUE(sleeper.await_started(1));
    sleeper.release(1);
    ASSERT_TRUE(sleeper.await_started(2));
    // The connection opened but closed at once, so the back-off goes on: one unit after the close,
    // two after the refusal.
    EXPECT_EQ(sleeper.durations(), (std::vector<std::chrono::milliseconds>{10ms, 20ms}));
    ASSERT_TRUE(await_status_count(6));
    EXPECT_EQ(statuses(),
              (std::vector<std::string>{"off", "connecting", "open", "reconnecting", "reconnecting", "reconnecting"}));
}

// A new token while open: the old connection gets a Close without a code and the new one starts
// at once, as a first attempt ("connecting"), with no back-off wait between them.
TEST_F(LiveFeed, ANewTokenWhileOpenClosesWithoutCodeAndConnectsAtOnce) {
    auto options = fast();
    options.backoff_sleep = sleeper.function();  // never released: a wait would stall the test
    std::promise<std::vector<WsEvent>> first_saw;
    std::promise<std::string> second_bearer;
    socket.then([&](WsConnection& c) {
        c.accept();
        // until ends at the Close, so that it is the last event handed to the test.
        first_saw.set_value(until(c, WsEvent::Kind::close));
        c.wait_ended();
    });
    socket.then([&](WsConnection& c) {
        second_bearer.set_value(c.request().header("authorization"));
        // Stays connected, so that the final status remains "open" while the test compares the
        // list.
        c.hold();
    });
    start(options);
    sign_in("orv_token-1");
    ASSERT_TRUE(await_status("open"));
    sign_in("orv_token-2");

    auto first = first_saw.get_future();
    // Waits with a limit before get, so that a Close that never comes fails the test and does not
    // hang it.
    ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
    auto got = first.get();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().kind, WsEvent::Kind::close);
    EXPECT_FALSE(got.back().code.has_value()) << "the Close frame carries no code";
    auto bearer = second_bearer.get_future();
    ASSERT_EQ(bearer.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(bearer.get(), "Bearer orv_token-2");
    ASSERT_TRUE(await_status_count(5));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"off", "connecting", "open", "connecting", "open"}));
    // Together with the second bearer this shows that the change went from Close to new attempt
    // without any back-off wait.
    EXPECT_TRUE(sleeper.durations().empty());
}

// A URL that cannot make a request is a failure like any other (a back-off wait, then a new
// attempt), logged nowhere; it is found before the token is looked at, so a token that could not
// be sent either does not sign the program out.
TEST_F(LiveFeed, AUrlThatCannotMakeARequestWaitsSilently) {
    const struct {
        const char* name;
        std::string token;
    } cases[] = {{"good token", "orv_token-1"}, {"token that cannot be a header value", "orv_bad\x01token"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has an app and channel of its own, so the token and events of one cannot reach
        // the next; the fixture's feed is not started.
        TestApp app{Settings::default_(), service.base_url()};
        auto live = std::make_shared<LiveChannel>(std::nullopt);
        app.state.live.set(live);
        app.credentials.put("Orvane", c.token);
        StepSleeper waits;
        auto options = fast();
        options.backoff_sleep = waits.function();
        LogCapture log(true);
        std::vector<testing::EmittedEvent> seen;
        auto running = spawn_feed(app, live, options, seen);
        live->send(LiveSession{"no url at all", c.token});
        // The wait begins after the failure was dealt with, so statuses, log and credential have
        // settled once it has started.
        ASSERT_TRUE(waits.await_started(1));
        for (auto& e : app.shell.take_events()) seen.push_back(std::move(e));
        std::vector<std::string> s;
        for (auto& e : seen)
            if (e.event == "live://status") s.push_back(*json::parse(e.payload)->if_string());
        EXPECT_EQ(s, (std::vector<std::string>{"off", "connecting", "reconnecting"}));
        EXPECT_EQ(waits.durations(), (std::vector<std::chrono::milliseconds>{10ms}));
        // The token stays stored even where it could not be sent: the URL failed first, so the
        // token was never judged.
        EXPECT_EQ(app.credentials.secret("Orvane"), c.token);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        live->close();
        EXPECT_EQ(running.wait_for(10s), std::future_status::ready);
    }
}

// How the service refuses the session; each signs the program out and deletes the token.
TEST_F(LiveFeed, RefusalSignsOutDeletesTheTokenAndDoesNotReconnect) {
    struct Case {
        const char* name;
        std::string token;
        LiveSocket::Script script;
        // New connections the case may cause. A token with a control character cannot go into the
        // header, so the feed treats it as refused without connecting, and the count is 0.
        int connections;
    };
    std::vector<Case> cases = {
        {"upgrade answered 401", "orv_token-1", [](WsConnection& c) { c.refuse(401); }, 1},
        {"Close 4401 on an open connection", "orv_token-1",
         [](WsConnection& c) {
             c.accept();
             c.close(4401);
         },
         1},
        {"a token that cannot be a header value", "orv_bad\x01token", nullptr, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app{Settings::default_(), service.base_url()};
        auto live = std::make_shared<LiveChannel>(std::nullopt);
        app.state.live.set(live);
        // The socket is shared by the cases and its count adds up, so each case compares the
        // difference.
        int before = socket.connections();
        // A script queued for a case that never connects would stay behind for some later
        // connection.
        if (c.script) socket.then(c.script);
        LogCapture log(true);
        std::vector<testing::EmittedEvent> seen;
        auto running = spawn_feed(app, live, fast(), seen);
        app.credentials.put("Orvane", c.token);
        apply_session(app.app, c.token);

        auto deadline = std::chrono::steady_clock::now() + 10s;
        auto status_list = [&] {
            std::vector<std::string> out;
            for (auto& e : seen)
                if (e.event == "live://status") out.push_back(e.payload);
            return out;
        };
        // Asks for the last two statuses in order, so a passing "unauthorized" that is not
        // followed by "off" does not count. The size check protects the index.
        auto settled = [&] {
            auto s = status_list();
            return s.size() >= 2 && s.back() == json_text("off") && s[s.size() - 2] == json_text("unauthorized");
        };
        while (std::chrono::steady_clock::now() < deadline && !settled()) {
            for (auto& e : app.shell.take_events()) seen.push_back(e);
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_TRUE(settled()) << "\"unauthorized\", then \"off\"";
        EXPECT_FALSE(app.credentials.secret("Orvane").has_value());
        EXPECT_FALSE(app.state.token.get().has_value());
        std::vector<std::string> auth;
        for (auto& e : seen)
            if (e.event == "auth://changed") auth.push_back(e.payload);
        ASSERT_FALSE(auth.empty());
        // Signing in may tell this event too, so only the last one is compared.
        EXPECT_EQ(auth.back(), R"({"loggedIn":false,"user":null})");
        auto lines = log.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "[orvane_lib][WARN] app session rejected by server, logging out"),
                  lines.end());

        std::this_thread::sleep_for(100ms);  // ten back-off units: no new attempt follows
        EXPECT_EQ(socket.connections() - before, c.connections);
        live->close();
        EXPECT_EQ(running.wait_for(10s), std::future_status::ready);
    }
}

// The refusal of an older token must not sign out a sign-in that happened meanwhile, and must not
// delete a credential that no longer holds the refused token.
TEST_F(LiveFeed, RefusalOfASupersededTokenLeavesTheNewSessionAlone) {
    struct Case {
        const char* name;
        bool newer_session;       // a sign-in with orv_new lands while the refusal is handled
        std::string stored;       // the credential at the time of the refusal
        bool signed_out;
        std::optional<std::string> stored_after;
    } cases[] = {
        {"newer session", true, "orv_new", false, "orv_new"},
        {"no newer session, credential replaced", false, "orv_other", true, "orv_other"},
        {"no newer session, credential still the refused token", false, "orv_old", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app{Settings::default_(), service.base_url()};
        auto live = std::make_shared<LiveChannel>(std::nullopt);
        app.state.live.set(live);
        // refusing tells the test that the request has arrived, and go holds back the 401 until
        // the test has taken the session lock.
        std::promise<void> refusing;
        std::promise<void> go;
        socket.then([&](WsConnection& conn) {
            refusing.set_value();
            go.get_future().wait();
            conn.refuse(401);
        });
        // Only a newer session leads to a second connection; it is held open so that the final
        // status can be "open".
        if (c.newer_session) socket.then([](WsConnection& conn) { conn.hold(); });
        std::vector<testing::EmittedEvent> seen;
        auto running = spawn_feed(app, live, fast(), seen);
        app.credentials.put("Orvane", "orv_old");
        apply_session(app.app, std::string("orv_old"));
        ASSERT_EQ(refusing.get_future().wait_for(10s), std::future_status::ready);
        {
            // Holding the session lock keeps the feed's sign-out waiting while the test changes
            // what it will find.
            auto held = lock_session();
            go.set_value();
            auto deadline = std::chrono::steady_clock::now() + 10s;
            // Awaited with the session lock held, so the feed has to tell "unauthorized" before it
            // asks for that lock. Were the order turned round, this loop would run out.
            while (LIVE_STATUS.get() != "unauthorized" && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
            ASSERT_EQ(LIVE_STATUS.get(), "unauthorized");
            app.credentials.put("Orvane", c.stored);
            // The held lock is passed in, so the new session is applied within the same locked
            // stretch, before the feed's sign-out can look at it.
            if (c.newer_session) apply_session(app.app, std::string("orv_new"), held);
        }
        auto expected_final = c.signed_out ? "off" : "open";
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (LIVE_STATUS.get() != expected_final && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(LIVE_STATUS.get(), expected_final);
        EXPECT_EQ(app.state.token.get().has_value(), !c.signed_out);
        // Session and credential are judged apart. With orv_other stored and no newer session the
        // program is signed out, yet orv_other stays, because only a credential still equal to the
        // refused orv_old is deleted.
        EXPECT_EQ(app.credentials.secret("Orvane"), c.stored_after);
        live->close();
        EXPECT_EQ(running.wait_for(10s), std::future_status::ready);
    }
}

TEST_F(LiveFeed, SilenceIsIdleButPingsOrBinaryFramesKeepTheConnection) {
    // The service answers each of the client's Pings with a frame of its own, or stays silent:
    // it reads nothing then, so the client's Pings are not even answered with a Pong.
    enum class Answer { none, ping, binary };
    struct Case {
        const char* name;
        Answer answer;
        bool idle;
    };
    const Case cases[] = {
        {"silent", Answer::none, true},
        {"only Pings", Answer::ping, false},
        {"only binary frames", Answer::binary, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        TestApp app{Settings::default_(), service.base_url()};
        app.app.clock = &clock;
        auto live = std::make_shared<LiveChannel>(std::nullopt);
        app.state.live.set(live);
        std::atomic<int> pings{0};
        // answer is copied into the script, which runs on the service's side, while the pings
        // counter is shared so that the test can follow it.
        socket.then([&pings, answer = c.answer](WsConnection& conn) {
            conn.accept();
            // hold reads nothing, so not even a Pong goes back and the feed hears nothing at all.
            if (answer == Answer::none) return conn.hold();
            while (auto event = conn.next(10s)) {
                if (event->kind == WsEvent::Kind::ended || event->kind == WsEvent::Kind::close) return;
                if (event->kind != WsEvent::Kind::ping) continue;
                if (!(answer == Answer::binary ? conn.send_binary("x") : conn.ping("p"))) return;
                // Counted after the answer was sent; the loop below uses the number to keep the
                // clock from running ahead of the service.
                ++pings;
            }
        });
        LogCapture log(true);
        auto options = fast();
        options.keepalive = 50ms;
        // Six keep-alive periods. Exactly 300 ms of silence is still allowed, so a silent
        // connection is given up at the seventh period, at 350 ms.
        options.idle_limit = 300ms;
        std::vector<testing::EmittedEvent> seen;
        // Drains the shell and gives the whole history as raw payloads. Three entries mean off,
        // connecting and open; a fourth means the connection was given up.
        auto statuses_seen = [&] {
            for (auto& e : app.shell.take_events()) seen.push_back(std::move(e));
            std::vector<std::string> s;
            for (auto& e : seen)
                if (e.event == "live://status") s.push_back(e.payload);
            return s;
        };
        auto running = spawn_feed(app, live, options, seen);
        apply_session(app.app, std::string("orv_token-1"));
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (statuses_seen().size() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        // Five idle limits of the feed's clock, a keep-alive period at a time; after each the feed
        // has ticked (it sleeps on the clock again) and a chatty service has answered its Ping.
        // A silent connection is given up after a little more than one limit.
        for (int step = 1; step <= 30 && statuses_seen().size() == 3; ++step) {
            // Read before the clock moves; read afterwards, it might already include the wait that
            // the next line but one is looking for.
            const std::size_t waits = clock.waits_begun();
            clock.advance(options.keepalive);
            ASSERT_TRUE(clock.await_waits_begun(waits + 1));
            // The first Ping comes on opening, before the clock has moved, so after step 1 two
            // answers are due, after step 2 three, and so on. Advancing without waiting for them
            // could make a lively connection look idle.
            while (c.answer != Answer::none && pings.load() <= step && statuses_seen().size() == 3 &&
                   std::chrono::steady_clock::now() < deadline + 10s)
                std::this_thread::sleep_for(1ms);
        }
        auto s = statuses_seen();
        ASSERT_GE(s.size(), 3u);
        EXPECT_EQ(s[2], json_text("open"));
        auto lines = log.lines();
        bool warned = std::find(lines.begin(), lines.end(), "[orvane_lib::live][WARN] live socket idle, reconnecting") != lines.end();
        EXPECT_EQ(warned, c.idle);
        EXPECT_EQ(s.size() > 3, c.idle) << "only the idle case leaves \"open\"";
        live->close();
        EXPECT_EQ(running.wait_for(10s), std::future_status::ready);
    }
}

TEST(LiveFeedTls, OpensOverWssOnlyWithATrustedCertificate) {
    fake::FakeService service(fake::FakeService::Tls{});
    std::atomic<int> opened{0};
    service.websocket("/api/ws", [&](WsConnection& c) {
        // Counts upgrades that were really accepted.
        if (!c.accept()) return;
        ++opened;
        c.send_text(R"({"type":"notify-revoke","t":1,"id":3})");
        c.hold();
    });
    for (bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "untrusted");
        TestApp t{Settings::default_(), service.base_url()};
        auto live = std::make_shared<LiveChannel>(std::nullopt);
        t.state.live.set(live);
        LiveFeedOptions options;
        options.backoff_unit = 10ms;
        // The service's certificate comes from its own authority, so the feed can trust it only
        // when that authority is handed over here. This is the one difference between the two
        // rounds.
        if (trusted) options.ws.extra_ca_pem = service.ca_pem();
        LogCapture log(true);
        std::vector<testing::EmittedEvent> seen;
        auto running = spawn_feed(t, live, options, seen);
        // Guards the test itself: with a plain address both rounds would connect, and the
        // certificate would not matter.
        ASSERT_EQ(service.base_url().rfind("https://", 0), 0u);
        apply_session(t.app, std::string("orv_token-1"));

        auto has = [&](std::string_view event, std::string_view payload) {
            return std::any_of(seen.begin(), seen.end(), [&](auto& e) { return e.event == event && e.payload == payload; });
        };
        auto deadline = std::chrono::steady_clock::now() + 10s;
        // Each round waits for the event that marks its outcome. The service sends t as 1 and the
        // pages get 1.0, the codec's written form.
        while (std::chrono::steady_clock::now() < deadline &&
               !(trusted ? has("live://msg", R"({"type":"notify-revoke","t":1.0,"id":3})")
                         : has("live://status", json_text("reconnecting")))) {
            for (auto& e : t.shell.take_events()) seen.push_back(e);
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_EQ(has("live://status", json_text("open")), trusted);
        if (trusted) {
            EXPECT_TRUE(has("live://msg", R"({"type":"notify-revoke","t":1.0,"id":3})"));
        } else {
            EXPECT_TRUE(has("live://status", json_text("reconnecting")));
            auto lines = log.lines();
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines[0].find("live connect failed: "), std::string::npos) << lines[0];
        }
        live->close();
        EXPECT_EQ(running.wait_for(10s), std::future_status::ready);
    }
    // Only the trusted round got as far as the upgrade; the untrusted one ended in the TLS
    // handshake.
    EXPECT_EQ(opened.load(), 1);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// The waits between the first five attempts when every connection is served by `script`; the
// feed's clock moves only when a script moves it.
std::vector<std::chrono::milliseconds> waits_with(fake::FakeService& service, LiveSocket& socket,
                                                  const LiveSocket::Script& script, ManualClock& clock) {
    // A fresh app and feed for each call, so the back-off starts from one unit each time; the
    // clock belongs to the caller, because its scripts advance it.
    TestApp app{Settings::default_(), service.base_url()};
    app.app.clock = &clock;
    auto live = std::make_shared<LiveChannel>(std::nullopt);
    app.state.live.set(live);
    // Four scripts for the first four attempts. The fifth finds none left and is refused, which
    // gives the last wait in the list.
    for (int i = 0; i < 4; ++i) socket.then(script);
    StepSleeper sleeper;
    LiveFeedOptions options;
    options.backoff_unit = 10ms;
    options.keepalive = 10s;
    options.backoff_sleep = sleeper.function();
    std::vector<testing::EmittedEvent> seen;
    auto running = spawn_feed(app, live, options, seen);
    apply_session(app.app, std::string("orv_token-1"));
    for (std::size_t n = 1; n <= 4; ++n) {
        EXPECT_TRUE(sleeper.await_started(n));
        sleeper.release(n);
    }
    // The fifth wait is left unreleased, so there is no sixth attempt; closing the channel ends
    // the feed in the middle of that wait.
    EXPECT_TRUE(sleeper.await_started(5));
    live->close();
    EXPECT_EQ(running.wait_for(10s), std::future_status::ready);
    return sleeper.durations();
}

// Neither an accepted upgrade nor a live message proves anything: the back-off starts over only
// after the connection stayed open for proven_after (30 s) on the feed's clock.
TEST(LiveFeedBackOff, StartsOverOnlyAfterTheConnectionProvedItself) {
    LOGGED_IN.store(false);
    fake::FakeService service;
    LiveSocket socket{service};
    ManualClock clock;
    // The client's first Ping comes once the feed counts the connection as open.
    auto opened = [](WsConnection& c) { return c.accept() && c.next(5s).has_value(); };
    struct Case {
        const char* name;
        LiveSocket::Script script;
        std::vector<std::chrono::milliseconds> waits;  // the fifth attempt is refused (503) in all
    };
    // Five failures in a row: the wait doubles from 10 ms and stops at eight units.
    const std::vector<std::chrono::milliseconds> growing{10ms, 20ms, 40ms, 80ms, 80ms};
    // After a proven connection the wait is one unit, and the refused fifth attempt's two.
    const std::vector<std::chrono::milliseconds> over{10ms, 10ms, 10ms, 10ms, 20ms};
    const Case cases[] = {
        {"accepted and closed at once", [](WsConnection& c) { if (c.accept()) c.close(1000); }, growing},
        {"accepted and reset", [](WsConnection& c) { if (c.accept()) c.drop(); }, growing},
        {"only a Ping, then closed",
         [](WsConnection& c) {
             if (c.accept() && c.ping("p")) c.close(1000);
         },
         growing},
        {"a message that does not decode, then closed",
         [](WsConnection& c) {
             if (c.accept() && c.send_text(R"({"type":"no-such-kind"})")) c.close(1000);
         },
         growing},
        {"a live message, then closed",
         [](WsConnection& c) {
             if (c.accept() && c.send_text(R"({"type":"notify-revoke","t":1,"id":3})")) c.close(1000);
         },
         growing},
        {"open for 29.999 s with a live message, then closed",
         [&](WsConnection& c) {
             if (!opened(c) || !c.send_text(R"({"type":"notify-revoke","t":1,"id":3})")) return;
             // One millisecond short of the 30 s, and with a live message delivered, so neither a
             // nearly full time nor traffic can start the back-off over.
             clock.advance(29'999ms);
             c.close(1000);
         },
         growing},
        {"open for 30 s, then closed",
         [&](WsConnection& c) {
             if (!opened(c)) return;
             clock.advance(30'000ms);
             c.close(1000);
         },
         over},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Service, socket and clock are shared by the cases. Each case uses up its four scripts,
        // and the feed measures time from the opening, so a clock already moved on does no harm.
        EXPECT_EQ(waits_with(service, socket, c.script, clock), c.waits);
    }
}

// A service that accepts every upgrade and closes it at once, or says one valid live message
// first, over a minute of the feed's own waits: 10 attempts (at 0, 1, 3, 7, 15, 23, 31, 39, 47
// and 55 s), where one a second was 60.
TEST(LiveFeedBackOff, AServiceThatDropsEveryConnectionIsAskedTenTimesAMinute) {
    const struct {
        const char* name;
        fake::HostileUpgrade how;
    } cases[] = {
        {"accepted and closed", fake::HostileUpgrade::accept_then_close},
        {"accepted, one live message, closed", fake::HostileUpgrade::accept_say_then_close},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LOGGED_IN.store(false);
        fake::FakeService service;
        fake::HostileSockets hostile(service);
        hostile.serve("/api/ws", c.how, R"({"type":"notify-revoke","t":1,"id":3})");
        TestApp app{Settings::default_(), service.base_url()};
        auto live = std::make_shared<LiveChannel>(std::nullopt);
        app.state.live.set(live);
        StepSleeper sleeper;
        LiveFeedOptions options;  // the program's own units: 1 s, up to 8 s
        // Waits are recorded and released by the test, so the minute is counted from their lengths
        // and takes little real time.
        options.backoff_sleep = sleeper.function();
        std::vector<testing::EmittedEvent> seen;
        auto running = spawn_feed(app, live, options, seen);
        apply_session(app.app, std::string("orv_token-1"));

        std::chrono::milliseconds waited{0};
        // Adds up the lengths: 1 + 2 + 4 is 7, and six waits of 8 s make 55, still short of a
        // minute. The tenth wait brings 63 s, and the loop ends before releasing it, so no
        // eleventh attempt is made.
        for (std::size_t n = 1;; ++n) {
            ASSERT_TRUE(sleeper.await_started(n));
            waited += sleeper.durations().at(n - 1);
            if (waited >= 60s) break;
            sleeper.release(n);
        }
        // The attempts are noted on the service's side, so the test waits for the tenth before it
        // compares the number.
        ASSERT_TRUE(hostile.wait_for_attempts("/api/ws", 10));
        EXPECT_EQ(hostile.attempts("/api/ws").size(), 10u);
        EXPECT_EQ(sleeper.durations(), (std::vector<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 8s, 8s, 8s, 8s, 8s, 8s}));
        if (c.how == fake::HostileUpgrade::accept_say_then_close) {
            std::size_t delivered = 0;
            // Adds 1 for each delivered message. Being delivered does not prove the connection:
            // the waits above are the same as in the case without a message.
            for (const auto& e : app.shell.take_events()) delivered += e.event == "live://msg";
            EXPECT_GE(delivered, 1u) << "the message itself is delivered";
        }
        live->close();
        EXPECT_EQ(running.wait_for(10s), std::future_status::ready);
    }
}

}  // namespace
}  // namespace orvane
