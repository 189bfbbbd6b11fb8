// Keeping the session current: the session fetch, the start-up token task, the refresh loop and
// sign-out, against the fake web service.
#include "auth/session_upkeep.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>

#include <future>

#include "kernel/commands.hpp"
#include "kernel/flags.hpp"
#include "auth/session.hpp"
#include "fake_service.hpp"
#include "support/account_support.hpp"
#include "support/test_app.hpp"
#include "web_service.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::EmittedEvent;
using testing::LogCapture;
using testing::RecordingVoice;
using testing::ScopedEnv;
using testing::StepSleeper;
using testing::TestApp;
using testing::run_task;

constexpr std::string_view kSignedOut = R"({"loggedIn":false,"user":null})";
constexpr std::string_view kNoUserYet = R"({"loggedIn":true,"user":null})";

// Both arguments are pasted in as they are: ban must be valid JSON, and name must not need
// escaping.
std::string user_json(std::string_view name, std::string_view ban = "null") {
    return R"({"steamId":"76561198000000001","name":")" + std::string(name) +
           R"(","avatar":null,"admin":false,"ban":)" + std::string(ban) + "}";
}

// The event payload for the same player. Numbers are not converted, so a ban with an expiry must
// be given in the written form, 1700000000000.0, to match what the app emits.
std::string signed_in(std::string_view name, std::string_view ban = "null") {
    return R"({"loggedIn":true,"user":)" + user_json(name, ban) + "}";
}

// A port on 127.0.0.1 where nothing listens.
std::uint16_t closed_port() {
    asio::io_context io;
    // Port 0 lets the system choose a free port. The acceptor closes when the function returns, so
    // connecting to that port is refused unless another process takes it in between.
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    return acceptor.local_endpoint().port();
}

std::string closed_base() { return "http://127.0.0.1:" + std::to_string(closed_port()); }

// Runs the upkeep tasks against a fake web service with the waits under the test's control. The
// usual pattern is to store a token, start a task, let single waits end with the sleeper, and
// compare events, bearers, log lines and the store.
class SessionUpkeep : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("ORVANE_PROFILE", nullptr);
        // The flag is global, so the previous test's sign-in would otherwise still show here.
        LOGGED_IN.store(false);
        t.state.voice.set(voice);
    }
    // Ends the runtime while all members still exist. The sleeper is declared after t and so
    // destroyed before it, and a refresh loop still running would wake on an object that is gone.
    void TearDown() override { t.runtime.stop(); }

    std::vector<std::string> auth_events() {
        std::vector<std::string> out;
        for (auto& e : t.shell.take_events())
            if (e.event == "auth://changed") out.push_back(e.payload);
        return out;
    }
    // One entry per request, in order, so comparing the whole vector checks the number of requests
    // as well as the token each one carried.
    std::vector<std::string> bearers(std::string_view path) {
        std::vector<std::string> out;
        for (auto& r : service.requests_to(path)) out.push_back(r.header("authorization"));
        return out;
    }
    // The stored token (a secret that does not read as a credential as it stands).
    std::optional<std::string> stored() {
        auto secret = t.credentials.secret("Orvane");
        if (!secret) return std::nullopt;
        auto credential = read_stored_credential(*secret);
        // Tokens put there by start_with are bare text and come back as they are; tokens the app
        // saved are unpacked from their credential.
        return credential ? credential->token : *secret;
    }
    // Stores the bare token without an origin, the older form, which the app accepts for whichever
    // service is in use.
    void start_with(const std::string& token) { t.credentials.put("Orvane", token); }
    std::future<void> spawn_rotation() {
        // The future lets a test keep stepping the task through its waits and then check, with a
        // time limit, that it ended.
        return asio::co_spawn(t.runtime.executor(), rotate_app_token(t.app, timings), asio::use_future);
    }

    ScopedEnv env;
    fake::FakeService service;
    fake::WebService web{service};
    TestApp t{Settings::default_(), service.base_url()};
    std::shared_ptr<RecordingVoice> voice = std::make_shared<RecordingVoice>();
    StepSleeper sleeper;
    // The two durations are only recorded. The sleep function is replaced, so a wait lasts until
    // the test releases it by its number, counted from 1, and no test spends real seconds on it.
    SessionTimings timings{.confirm_retry = 15s, .refresh_interval = 120s, .sleep = sleeper.function()};
    LogCapture log;
};

// ---- fetch_session -----------------------------------------------------------------------------

TEST_F(SessionUpkeep, FetchSessionReadsOnlyDefiniteAnswers) {
    const std::string user = user_json("Lan");
    // The difference between NoSession and Failed matters because a start-up deletes the token on
    // the first and keeps it on the second. NoSession needs a 401, or a 200 whose object has a
    // null or absent session. Malformed, duplicated or trailing text is a failure even with status
    // 200.
    const struct {
        int status;
        std::string body;
        SessionOutcome::Kind expected;
    } cases[] = {
        {200, R"({"session":)" + user + "}", SessionOutcome::Confirmed},
        {200, "[" + user + "]", SessionOutcome::Confirmed},
        {200, " \n{\"session\":null}\t", SessionOutcome::NoSession},
        {200, R"({})", SessionOutcome::NoSession},
        {200, R"({"other":[1,2]})", SessionOutcome::NoSession},
        {401, R"({"session":)" + user + "}", SessionOutcome::NoSession},
        {200, "", SessionOutcome::Failed},
        {200, "[]", SessionOutcome::Failed},
        {200, "[" + user + ",1]", SessionOutcome::Failed},
        {200, "<html></html>", SessionOutcome::Failed},
        {200, R"("session")", SessionOutcome::Failed},
        {200, R"({"session":{"steamId":1}})", SessionOutcome::Failed},
        {200, R"({"session":null,"session":null})", SessionOutcome::Failed},
        {200, R"({"session":null} x)", SessionOutcome::Failed},
        // An error reply is never "no session", whatever its body: the stored token must survive.
        {500, R"({"error":"boom"})", SessionOutcome::Failed},
        {503, "<html>busy</html>", SessionOutcome::Failed},
        {404, R"({"session":null})", SessionOutcome::Failed},
    };
    for (const auto& c : cases) {
        web.override_reply("/api/session", fake::Reply::json(c.body, c.status));
        auto outcome = run_task(t.runtime, fetch_session(t.runtime, t.state.api_base, t.state.http, "orv_tok"));
        EXPECT_EQ(outcome.kind, c.expected) << c.status << " " << c.body;
        // A user is present exactly when the session is confirmed. In particular, the 401 whose
        // body holds a complete user must not yield one.
        EXPECT_EQ(outcome.user.has_value(), c.expected == SessionOutcome::Confirmed);
        if (outcome.user) {
            EXPECT_EQ(outcome.user->name, "Lan");
        }
    }
    EXPECT_EQ(bearers("/api/session").back(), "Bearer orv_tok");

    // A refused connection counts like a bad reply: nothing is known about the session.
    auto offline = run_task(t.runtime, fetch_session(t.runtime, closed_base(), t.state.http, "orv_tok"));
    EXPECT_EQ(offline.kind, SessionOutcome::Failed);
}

// ---- the start-up token task --------------------------------------------------------------------

TEST_F(SessionUpkeep, NoStoredTokenTellsThePagesAndAsksNothing) {
    // The pages are told even though nothing changed, so they can stop waiting for an answer.
    run_task(t.runtime, rotate_app_token(t.app, timings));
    EXPECT_EQ(auth_events(), std::vector<std::string>{std::string(kSignedOut)});
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SessionUpkeep, ServiceTokenIsConfirmedWithoutRotation) {
    web.add_session("orv_stored", user_json("Lan"));
    start_with("orv_stored");
    // The session is asked for only once the token is in place and announced, before it is applied.
    std::optional<std::string> token_when_asked;
    // Starts as true so that the check below fails if the handler never ran.
    bool applied_when_asked = true;
    // Replaces the fake's own session route in order to sample the app's state at the moment the
    // request arrives.
    service.route("GET", "/api/session", [&](const fake::Request&) {
        token_when_asked = t.state.token.get();
        applied_when_asked = LOGGED_IN.load();
        return fake::Reply::json(R"({"session":)" + user_json("Lan") + "}");
    });
    run_task(t.runtime, rotate_app_token(t.app, timings));

    // A single request in total: a token that already begins with orv_ is not rotated, only
    // confirmed.
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(bearers("/api/session"), std::vector<std::string>{"Bearer orv_stored"});
    EXPECT_EQ(token_when_asked, "orv_stored");
    EXPECT_FALSE(applied_when_asked);
    // The pages hear twice, first that a token is held and then who the player is.
    EXPECT_EQ(auth_events(), (std::vector<std::string>{std::string(kNoUserYet), signed_in("Lan")}));
    EXPECT_TRUE(LOGGED_IN.load());
    EXPECT_EQ(stored(), "orv_stored");
    EXPECT_TRUE(log.lines().empty());
}

// A token without the orv_ prefix is first exchanged for a new one. The new token is stored and
// used for the session request, and the old one is no longer valid at the service.
TEST_F(SessionUpkeep, OlderTokenIsRotatedStoredAndUsed) {
    web.add_session("app-old", user_json("Lan"));
    start_with("app-old");
    run_task(t.runtime, rotate_app_token(t.app, timings));

    ASSERT_TRUE(stored());
    const std::string fresh = *stored();
    EXPECT_TRUE(fresh.starts_with("orv_"));
    EXPECT_EQ(bearers("/api/auth/app/rotate"), std::vector<std::string>{"Bearer app-old"});
    // Exactly one session request, and already with the new token; the old one must not be tried
    // first.
    EXPECT_EQ(bearers("/api/session"), std::vector<std::string>{"Bearer " + fresh});
    EXPECT_EQ(t.state.token.get(), fresh);
    EXPECT_FALSE(web.is_valid("app-old"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[INFO] app token rotated"});
    EXPECT_EQ(auth_events(), (std::vector<std::string>{std::string(kNoUserYet), signed_in("Lan")}));
}

TEST_F(SessionUpkeep, RotationAcceptsServiceTokensOfUpTo256Bytes) {
    // 4 bytes of prefix and 252 more make 256, the greatest length accepted. The next test uses
    // 253, making 257, which is refused.
    const std::string longest = "orv_" + std::string(252, 'a');
    web.add_session("app-old", user_json("Lan"));
    // The overridden reply hands out this token without registering it, so the fake must be told
    // about it or the confirmation would find no session.
    web.add_session(longest, user_json("Lan"));
    web.override_reply("/api/auth/app/rotate", fake::Reply::json(R"({"token":")" + longest + "\"}"));
    start_with("app-old");
    run_task(t.runtime, rotate_app_token(t.app, timings));
    EXPECT_EQ(stored(), longest);
    EXPECT_EQ(bearers("/api/session"), std::vector<std::string>{"Bearer " + longest});
}

// A rotation that yields no usable token must not cost the player the session: the old token stays
// stored, is confirmed and signs in. Even a well-formed token is ignored when the status is 500,
// and a 403 is not taken as a rejection of the old token.
TEST_F(SessionUpkeep, RotationRepliesThatAreNotTrustedKeepTheOlderToken) {
    const struct {
        std::string name;
        fake::Reply reply;
    } cases[] = {
        {"no prefix", fake::Reply::json(R"({"token":"plain-token"})")},
        {"257 bytes", fake::Reply::json(R"({"token":"orv_)" + std::string(253, 'a') + "\"}")},
        {"control characters", fake::Reply::json(R"({"token":"orv_a\r\nX-Evil: 1"})")},
        {"not a Rotated", fake::Reply::json(R"({"tokens":["orv_a"]})")},
        {"server error", fake::Reply::json(R"({"token":"orv_abc"})", 500)},
        {"forbidden", fake::Reply::json("{}", 403)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture of its own for each row, so the expected single line is not mixed with those
        // of earlier rows.
        LogCapture lines;
        web.add_session("app-old", user_json("Lan"));
        web.override_reply("/api/auth/app/rotate", c.reply);
        start_with("app-old");
        // The previous row left its token in the state; clearing it makes each row start signed
        // out.
        t.state.token.set(std::nullopt);
        service.clear_requests();

        run_task(t.runtime, rotate_app_token(t.app, timings));
        EXPECT_EQ(lines.lines(), std::vector<std::string>{"[INFO] app token rotate skipped, retry next start"});
        EXPECT_EQ(stored(), "app-old");
        EXPECT_EQ(bearers("/api/session"), std::vector<std::string>{"Bearer app-old"});
        EXPECT_TRUE(LOGGED_IN.load());
    }
}

TEST_F(SessionUpkeep, RotationReplyFromAnotherOriginIsNotTrusted) {
    fake::FakeService elsewhere;
    elsewhere.route("POST", "/api/auth/app/rotate",
                    [](const fake::Request&) { return fake::Reply::json(R"({"token":"orv_from_elsewhere"})"); });
    web.add_session("app-old", user_json("Lan"));
    // A 307 asks the client to repeat the same POST at the new address, so following it would
    // carry the bearer to the other host.
    web.override_reply("/api/auth/app/rotate",
                       fake::Reply{307, {{"Location", elsewhere.base_url() + "/api/auth/app/rotate"}}, "", {}});
    start_with("app-old");
    run_task(t.runtime, rotate_app_token(t.app, timings));

    EXPECT_TRUE(elsewhere.requests().empty()) << "the rotation, token and all, must not follow a redirect elsewhere";
    // The redirect counts as a skipped rotation, not a rejected token, so the old one is kept and
    // confirmed at the original service.
    EXPECT_EQ(stored(), "app-old");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[INFO] app token rotate skipped, retry next start"});
    EXPECT_EQ(bearers("/api/session"), std::vector<std::string>{"Bearer app-old"});
}

// Within the API base's origin the redirect is followed, and the new token taken.
TEST_F(SessionUpkeep, RotationRedirectedWithinTheOriginIsTaken) {
    web.add_session("app-old", user_json("Lan"));
    // The redirected route invents this token itself, so it has to be registered for the session
    // request that follows.
    web.add_session("orv_moved", user_json("Lan"));
    // Answers with the new token only if the old bearer came along, so the test also proves that
    // the header survives a redirect within the origin.
    service.route("POST", "/api/auth/app/rotate-v2", [](const fake::Request& r) {
        return r.header("authorization") == "Bearer app-old" ? fake::Reply::json(R"({"token":"orv_moved"})")
                                                             : fake::Reply::json("{}", 401);
    });
    // The Location is relative and resolves against the API base, which keeps the request on the
    // same origin.
    web.override_reply("/api/auth/app/rotate", fake::Reply{307, {{"Location", "/api/auth/app/rotate-v2"}}, "", {}});
    start_with("app-old");
    run_task(t.runtime, rotate_app_token(t.app, timings));

    EXPECT_EQ(stored(), "orv_moved");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[INFO] app token rotated"});
    EXPECT_EQ(bearers("/api/session"), std::vector<std::string>{"Bearer orv_moved"});
}

TEST_F(SessionUpkeep, RefusedOlderTokenSignsOutWithoutAFetch) {
    // This token was never registered with the fake, so the service itself rejects it. That is a
    // definite answer, unlike the skipped rotations above.
    start_with("app-unknown");
    run_task(t.runtime, rotate_app_token(t.app, timings));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[WARN] old app token rejected on rotate, logging out"});
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_TRUE(service.requests_to("/api/session").empty());
    // Only the signed-out event appears: rotation comes before the token is announced, so the
    // pages never see this one as signed in.
    EXPECT_EQ(auth_events(), std::vector<std::string>{std::string(kSignedOut)});
    EXPECT_EQ(voice->take(), std::vector<std::string>{"stop"});
}

TEST_F(SessionUpkeep, RotatedTokenThatCannotBeStoredIsStillUsed) {
    web.add_session("app-old", user_json("Lan"));
    start_with("app-old");
    t.credentials.fail_set = true;
    run_task(t.runtime, rotate_app_token(t.app, timings));
    // The warning precedes the success line because saving is attempted before the rotation is
    // reported, and a failed save does not stop it.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[WARN] rotated app token not saved: Không lưu được phiên đăng nhập: the keyring is locked",
                                                     "[INFO] app token rotated"}));
    EXPECT_EQ(stored(), "app-old");
    // The store still holds the old token, so the new one has to be read from the app's state.
    auto used = t.state.token.get();
    ASSERT_TRUE(used && used->starts_with("orv_"));
    EXPECT_EQ(bearers("/api/session"), std::vector<std::string>{"Bearer " + *used});
}

TEST_F(SessionUpkeep, NoSessionAtStartDeletesTheToken) {
    start_with("orv_revoked");
    run_task(t.runtime, rotate_app_token(t.app, timings));
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_FALSE(LOGGED_IN.load());
    // The token is announced before it is checked, so the pages first see signed in without a user
    // and then signed out.
    EXPECT_EQ(auth_events(), (std::vector<std::string>{std::string(kNoUserYet), std::string(kSignedOut)}));
}

TEST_F(SessionUpkeep, OfflineStartSignsInAndConfirmsOnALaterFetch) {
    web.add_session("orv_s", user_json("Lan"));
    start_with("orv_s");
    web.override_reply("/api/session", fake::Reply::text("<html>maintenance</html>", 503));
    auto task = spawn_rotation();

    // The first wait begins only after the failed fetch has been handled, so the state can be
    // checked from here without racing the task.
    ASSERT_TRUE(sleeper.await_started(1));
    EXPECT_TRUE(LOGGED_IN.load());
    // Two equal events: one when the token is put in place, the other when the failed fetch still
    // leads to a sign-in without a known player.
    EXPECT_EQ(auth_events(), (std::vector<std::string>{std::string(kNoUserYet), std::string(kNoUserYet)}));
    EXPECT_EQ(voice->take(), (std::vector<std::string>{"config T", "start " + service.ws_url("/api/voice") + " orv_s"}));
    sleeper.release(1);
    // Seeing the second wait begin proves that the second fetch has finished and failed as well.
    ASSERT_TRUE(sleeper.await_started(2));
    EXPECT_EQ(service.requests_to("/api/session").size(), 2u);
    EXPECT_EQ(stored(), "orv_s");

    web.clear_override("/api/session");
    sleeper.release(2);
    ASSERT_EQ(task.wait_for(10s), std::future_status::ready);
    // Both waits are the same 15 seconds; the pause does not grow with repeated failures.
    EXPECT_EQ(sleeper.durations(), (std::vector<std::chrono::milliseconds>{15s, 15s}));
    // The earlier events were already taken, so this is the single event of the confirmation, now
    // with the player's name.
    EXPECT_EQ(auth_events(), std::vector<std::string>{signed_in("Lan")});
    EXPECT_TRUE(voice->take().empty()) << "signed in once only";
    EXPECT_EQ(t.state.user.get()->name, "Lan");
}

TEST_F(SessionUpkeep, SignOutDuringRetriesEndsTheTask) {
    web.add_session("orv_s", user_json("Lan"));
    start_with("orv_s");
    web.override_reply("/api/session", fake::Reply::text("busy", 503));
    auto task = spawn_rotation();
    ASSERT_TRUE(sleeper.await_started(1));

    // The logout runs to its end while the task is held in its wait, so the order of the two is
    // fixed.
    EXPECT_EQ(run_task(t.runtime, logout(t.app)), "null");
    web.clear_override("/api/session");
    sleeper.release(1);
    ASSERT_EQ(task.wait_for(10s), std::future_status::ready);
    // Still the one request from before the logout: after waking, the task sees that its token is
    // gone and ends without asking again.
    EXPECT_EQ(service.requests_to("/api/session").size(), 1u);
    EXPECT_FALSE(LOGGED_IN.load());
    EXPECT_EQ(t.state.token.get(), std::nullopt);
}

// A logout while the first confirm is on its way: the late answer must not sign the revoked
// token in again.
TEST_F(SessionUpkeep, LateConfirmAfterLogoutDoesNotReviveTheToken) {
    web.add_session("orv_s", user_json("Lan"));
    start_with("orv_s");
    std::promise<void> asked, answer;
    // The handler is copied into the route and must be copyable, which a plain future is not; a
    // shared future is.
    auto answer_later = answer.get_future().share();
    service.route("GET", "/api/session", [&, answer_later](const fake::Request&) {
        // A promise can be set once only, so this handler can serve a single session request.
        asked.set_value();
        answer_later.wait();
        return fake::Reply::json(R"({"session":)" + user_json("Lan") + "}");
    });
    auto task = spawn_rotation();
    ASSERT_EQ(asked.get_future().wait_for(10s), std::future_status::ready);

    sign_out(t.app);  // the local half of the logout command; its request would queue behind the fetch
    // Releases the reply only after the sign-out is complete, which makes the answer late on every
    // run and not just by chance.
    answer.set_value();
    ASSERT_EQ(task.wait_for(10s), std::future_status::ready);

    EXPECT_EQ(t.state.token.get(), std::nullopt);
    EXPECT_EQ(t.state.user.get(), std::nullopt);
    EXPECT_FALSE(LOGGED_IN.load());
    EXPECT_EQ(stored(), std::nullopt);
    // The last event decides what the pages show, so nothing about the late confirmation may
    // follow the sign-out.
    EXPECT_EQ(auth_events().back(), kSignedOut);
}

// The start-up's confirmation takes the player the service names, replacing the one held (here
// learnt by a refresh during the outage), and tells the pages; the task then ends.
TEST_F(SessionUpkeep, StartUpConfirmationReplacesTheHeldPlayer) {
    web.add_session("orv_s", user_json("Lan"));
    start_with("orv_s");
    web.override_reply("/api/session", fake::Reply::text("busy", 503));
    auto task = spawn_rotation();
    ASSERT_TRUE(sleeper.await_started(1));
    EXPECT_TRUE(LOGGED_IN.load());
    // Stands in for the refresh loop, which is not running in this test.
    t.state.user.set(json::decode<User>(user_json("Lan")).value());

    // A different steamId and admin flag as well as a name, so a mere update of the held record's
    // name would not pass.
    const std::string other = R"({"steamId":"76561198000000666","name":"Kẻ lạ","avatar":null,"admin":true,"ban":null})";
    web.override_reply("/api/session", fake::Reply::json(R"({"session":)" + other + "}"));
    // Called only to discard the start-up events, so the comparison below sees the confirmation
    // alone.
    auth_events();
    sleeper.release(1);
    ASSERT_EQ(task.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(t.state.user.get()->steam_id, "76561198000000666");
    EXPECT_EQ(t.state.token.get(), "orv_s");
    EXPECT_EQ(stored(), "orv_s");
    EXPECT_EQ(auth_events(), std::vector<std::string>{R"({"loggedIn":true,"user":)" + other + "}"});
    EXPECT_TRUE(log.lines().empty());
}

// ---- the refresh loop --------------------------------------------------------------------------

TEST_F(SessionUpkeep, RefreshEmitsWhenTheBanChangesOrTheFirstUserArrives) {
    t.state.token.set("orv_s");
    web.add_session("orv_s", user_json("Lan"));
    // Spawned without a future because the loop does not end by itself; TearDown stops it with the
    // runtime.
    t.runtime.spawn(session_refresh_loop(t.app, timings));
    std::uint64_t step = 0;
    // Ends the current wait and returns once the next has begun. By then the fetch in between is
    // done and its events are emitted, so the checks after each call need no delays. The first
    // call, for example, releases wait 1 and watches for wait 2.
    auto next = [&] {
        sleeper.release(++step);
        ASSERT_TRUE(sleeper.await_started(step + 1));
    };
    ASSERT_TRUE(sleeper.await_started(1));
    EXPECT_TRUE(service.requests().empty()) << "the first fetch comes after the first wait";

    next();  // the first user
    EXPECT_EQ(auth_events(), std::vector<std::string>{signed_in("Lan")});

    // Adding the same token again replaces the player the fake answers with, which is how each
    // step below changes one thing.
    web.add_session("orv_s", user_json("Lan Anh"));
    next();  // a new name alone tells nobody, but is stored
    EXPECT_TRUE(auth_events().empty());
    // Read through the snapshot, because no event was sent that could show the new name.
    EXPECT_EQ(auth_status_json(auth_snapshot(t.app)), signed_in("Lan Anh"));

    const std::string ban = R"({"expiresAt":1700000000000,"message":"cheating"})";
    web.add_session("orv_s", user_json("Lan Anh", ban));
    next();
    // The service sends the expiry as an integer, and the pages receive it as a floating-point
    // number.
    EXPECT_EQ(auth_events(), std::vector<std::string>{signed_in("Lan Anh", R"({"expiresAt":1700000000000.0,"message":"cheating"})")});

    next();  // nothing changed
    EXPECT_TRUE(auth_events().empty());

    // The expiry differs by one and the message not at all, so even the smallest change of either
    // field must be announced. The next step changes only the message.
    web.add_session("orv_s", user_json("Lan Anh", R"({"expiresAt":1700000000001,"message":"cheating"})"));
    next();
    EXPECT_EQ(auth_events().size(), 1u);

    web.add_session("orv_s", user_json("Lan Anh", R"({"expiresAt":1700000000001,"message":"cheating!"})"));
    next();
    EXPECT_EQ(auth_events().size(), 1u);

    web.add_session("orv_s", user_json("Lan", R"({"expiresAt":1700000000001,"message":"cheating!"})"));
    next();  // the name again, the same ban
    EXPECT_TRUE(auth_events().empty());

    web.add_session("orv_s", user_json("Lan", R"({"message":"cheating!"})"));
    next();  // the ban no longer ends
    EXPECT_EQ(auth_events().size(), 1u);

    web.add_session("orv_s", user_json("Lan"));
    next();  // the ban lifted
    EXPECT_EQ(auth_events(), std::vector<std::string>{signed_in("Lan")});

    // Ending a session is left to the start-up task and to logout; here the token and the last
    // known user both stay.
    web.revoke("orv_s");  // no session: the refresh never signs out
    next();
    EXPECT_TRUE(auth_events().empty());
    EXPECT_EQ(t.state.token.get(), "orv_s");
    EXPECT_TRUE(t.state.user.get());

    // The loop keeps turning while signed out, but it looks for a token after every wait and skips
    // the fetch when there is none.
    t.state.token.set(std::nullopt);
    service.clear_requests();
    next();
    EXPECT_TRUE(service.requests().empty()) << "nobody signed in: nothing to refresh";
    EXPECT_EQ(sleeper.durations().front(), 120s);
}

// ---- logout ------------------------------------------------------------------------------------

TEST_F(SessionUpkeep, LogoutTellsTheServiceAndSignsOut) {
    web.add_session("orv_s", user_json("Lan"));
    start_with("orv_s");
    // Puts the token in the state directly, without a start-up task and its session request.
    apply_session(t.app, "orv_s");
    t.shell.take_events();

    // The command answers only after its request to the service, so the result arrives later on
    // another thread and needs a promise, not a plain variable.
    std::promise<platform::CommandResult> answer;
    ASSERT_TRUE(invoke_handler(t.app, {"main", "logout", "{}"},
                               [&](platform::CommandResult r) { answer.set_value(std::move(r)); }));
    auto future = answer.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(future.get(), "null");
    // The request must carry the token, so it has to be taken before the sign-out clears it.
    EXPECT_EQ(bearers("/api/auth/app/logout"), std::vector<std::string>{"Bearer orv_s"});
    EXPECT_FALSE(web.is_valid("orv_s"));
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_FALSE(LOGGED_IN.load());
    EXPECT_EQ(auth_events(), std::vector<std::string>{std::string(kSignedOut)});
}

TEST_F(SessionUpkeep, LogoutWithoutATokenOrAServiceStillSignsOut) {
    EXPECT_EQ(run_task(t.runtime, logout(t.app)), "null");
    EXPECT_TRUE(service.requests().empty());
    // The stored entry is deleted even though no token was held in the state, so a leftover one
    // cannot return at the next start.
    EXPECT_EQ(t.credentials.deletes, 1);
    EXPECT_EQ(auth_events(), std::vector<std::string>{std::string(kSignedOut)});

    // A second app with a store and runtime of its own, whose base URL has no listener. The
    // LOGGED_IN flag is still shared with the first app.
    TestApp offline{Settings::default_(), closed_base()};
    offline.credentials.put("Orvane", "orv_s");
    apply_session(offline.app, "orv_s");
    EXPECT_EQ(run_task(offline.runtime, logout(offline.app)), "null");
    // The failed request must not keep the player signed in on this machine: store, state and flag
    // are cleared all the same.
    EXPECT_EQ(offline.credentials.secret("Orvane"), std::nullopt);
    EXPECT_EQ(offline.state.token.get(), std::nullopt);
    EXPECT_FALSE(LOGGED_IN.load());
}

}  // namespace
}  // namespace orvane
