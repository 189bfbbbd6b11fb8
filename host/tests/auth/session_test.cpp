// The account state: session records, the pages' view, the token's entry and apply_session.
#include "auth/session.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <thread>

#include "kernel/commands.hpp"
#include "kernel/flags.hpp"
#include "platform/data_dir.hpp"
#include "support/account_support.hpp"
#include "support/test_app.hpp"

namespace orvane {
namespace {

using testing::EmittedEvent;
using testing::RecordingVoice;
using testing::ScopedEnv;
using testing::TestApp;

// Adjacent literals join into one JSON object. It fills every field of User and Ban, so the first
// row below would notice a field that is no longer read.
constexpr std::string_view kUser = R"({"steamId":"7656","name":"Lan","avatar":"https://a/x.png","admin":true,)"
                                   R"("ban":{"expiresAt":1700000000000,"message":"cheating"}})";

// A missing avatar or ban and an explicit null mean the same, and unknown keys are skipped.
// Duplicate keys, missing required keys and wrong types fail the whole record. Inside a ban the
// fields differ: expiresAt may be null, message may be absent but not null.
TEST(SessionRecords, UserDecodesByTheWebServiceRules) {
    const struct {
        std::string_view json;
        std::optional<User> expected;  // none: the record fails
    } cases[] = {
        {kUser, User{"7656", "Lan", "https://a/x.png", true, Ban{1.7e12, "cheating"}}},
        {R"({"steamId":"1","name":"A","admin":false})", User{"1", "A", std::nullopt, false, std::nullopt}},
        {R"({"steamId":"1","name":"A","admin":false,"avatar":null,"ban":null,"extra":[1,{"x":2}]})",
         User{"1", "A", std::nullopt, false, std::nullopt}},
        {R"({"steamId":"1","name":"A","admin":false,"ban":{}})", User{"1", "A", std::nullopt, false, Ban{}}},
        {R"({"steamId":"1","name":"A","admin":false,"ban":{"expiresAt":12.5}})",
         User{"1", "A", std::nullopt, false, Ban{12.5, ""}}},
        {R"({"steamId":"1","name":"A","admin":false,"ban":{"expiresAt":null,"message":"m"}})",
         User{"1", "A", std::nullopt, false, Ban{std::nullopt, "m"}}},
        {R"({"steamId":"1","name":"A","admin":false,"ban":{"message":null}})", std::nullopt},
        {R"({"steamId":"1","name":"A","admin":false,"ban":{"expiresAt":"soon"}})", std::nullopt},
        {R"({"steamId":"1","steamId":"2","name":"A","admin":false})", std::nullopt},
        {R"({"steamId":"1","admin":false})", std::nullopt},
        {R"({"steamId":1,"name":"A","admin":false})", std::nullopt},
        {R"({"steamId":"1","name":"A","admin":0})", std::nullopt},
        {R"({"steamId":"1","name":"A","admin":false,"avatar":7})", std::nullopt},
        {R"("a user")", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = json::decode<User>(c.json);
        if (c.expected) {
            // An assertion, because the next line dereferences the result. It prints the decoder's
            // own description, which is only there when decoding failed.
            ASSERT_TRUE(got) << c.json << ": " << got.error().describe();
            EXPECT_EQ(*got, *c.expected) << c.json;
        } else {
            EXPECT_FALSE(got) << c.json;
        }
    }
}

// Both reply records follow the same rules, so each bad body is tried on both. Text after the
// closing brace fails the record too, as the row ending in x shows.
TEST(SessionRecords, TokenRepliesNeedTheirTokenOnce) {
    EXPECT_EQ(json::decode<Exchange>(R"( {"token":"abc","other":1} )")->token, "abc");
    // A record may also come as an array whose elements are its fields in order, so a single
    // string is read as the token.
    EXPECT_EQ(json::decode<Rotated>(R"(["orv_x"])")->token, "orv_x");
    for (std::string_view body : {R"({})", R"({"token":1})", R"({"token":null})", R"({"token":"a","token":"b"})",
                                  R"({"token":"a"} x)", R"("abc")", ""}) {
        EXPECT_FALSE(json::decode<Exchange>(body)) << body;
        EXPECT_FALSE(json::decode<Rotated>(body)) << body;
    }
}

// The text is compared exactly, so key order and number form are part of what the pages receive.
// Absent values are written as null, not left out, and the expiry is a floating-point number,
// which is why 1700000000000 comes out with .0.
TEST(AuthStatusJson, WritesEveryKeyInOrder) {
    User full{"7656", "Lan", "https://a/x.png", true, Ban{1.7e12, "cheating"}};
    User plain{"1", "A", std::nullopt, false, std::nullopt};
    User endless{"1", "A", std::nullopt, false, Ban{std::nullopt, ""}};
    // JSON has no NaN, so the expiry must be written as null; printing the number directly would
    // give the pages text they cannot parse.
    User odd{"1", "A", std::nullopt, false, Ban{std::nan(""), "x"}};
    const std::pair<AuthStatus, std::string_view> cases[] = {
        {{false, std::nullopt}, R"({"loggedIn":false,"user":null})"},
        {{true, std::nullopt}, R"({"loggedIn":true,"user":null})"},
        {{true, full},
         R"({"loggedIn":true,"user":{"steamId":"7656","name":"Lan","avatar":"https://a/x.png","admin":true,)"
         R"("ban":{"expiresAt":1700000000000.0,"message":"cheating"}}})"},
        {{true, plain}, R"({"loggedIn":true,"user":{"steamId":"1","name":"A","avatar":null,"admin":false,"ban":null}})"},
        {{true, endless},
         R"({"loggedIn":true,"user":{"steamId":"1","name":"A","avatar":null,"admin":false,)"
         R"("ban":{"expiresAt":null,"message":""}}})"},
        {{true, odd},
         R"({"loggedIn":true,"user":{"steamId":"1","name":"A","avatar":null,"admin":false,)"
         R"("ban":{"expiresAt":null,"message":"x"}}})"},
    };
    for (const auto& [status, json] : cases) EXPECT_EQ(auth_status_json(status), json);
}

// The token ends up in an HTTP header, where a carriage return and line feed would begin a new
// header line. Spaces and bytes above ASCII are accepted; control characters, including tab and
// 0x7f, are not.
TEST(TokenForm, RefusesEmptyTokensAndControlCharacters) {
    for (std::string_view ok : {"orv_abc", "a", "tok en", "t\xC3\xA9"}) EXPECT_TRUE(token_form_ok(ok)) << ok;
    // The entry with an embedded NUL gives its length explicitly: built from the pointer alone it
    // would end at the NUL and test just the letter a, which is accepted.
    for (std::string_view bad : {std::string_view(""), std::string_view("a\r\nX-Evil: 1"), std::string_view("a\n"),
                                 std::string_view("a\0b", 3), std::string_view("a\tb"), std::string_view("a\x7f")}) {
        EXPECT_FALSE(token_form_ok(bad));
    }
}

// An app whose live and voice cells start empty. Tests that want to see what reaches them call
// fill_cells first; the others run as if start-up had not finished.
class AccountState : public ::testing::Test {
protected:
    void SetUp() override {
        // These flags are global rather than part of the app, so a value left by an earlier test
        // would otherwise carry over.
        for (auto* flag : {&OVERLAY_EDIT, &OVERLAY_BIGMAP, &OVERLAY_MENU, &LOGGED_IN}) flag->store(false);
        // Removes any profile from the surrounding environment, since the credential entry is
        // named after it and the tests look under plain Orvane.
        env.set("ORVANE_PROFILE", nullptr);
    }
    void fill_cells() {
        t.state.live.set(live);
        t.state.voice.set(voice);
    }
    // Taking the events empties the shell's list, so each call sees only what was emitted since
    // the last one. Events with other names are discarded along the way.
    std::vector<EmittedEvent> auth_events() {
        std::vector<EmittedEvent> out;
        for (auto& e : t.shell.take_events())
            if (e.event == "auth://changed") out.push_back(e);
        return out;
    }

    ScopedEnv env;
    // The base has a path and an api label, so the tests can see that the path is kept when
    // addresses are built and that the label is dropped for the web base.
    TestApp t{Settings::default_(), "https://api.example.com/base"};
    std::shared_ptr<LiveChannel> live = std::make_shared<LiveChannel>(std::nullopt);
    std::shared_ptr<RecordingVoice> voice = std::make_shared<RecordingVoice>();
};

TEST_F(AccountState, SnapshotShowsAUserOnlyWithAToken) {
    // The user is set first, without a token, a state in which the snapshot must hide it.
    t.state.user.set(User{"1", "A", std::nullopt, false, std::nullopt});
    EXPECT_EQ(auth_status_json(auth_snapshot(t.app)), R"({"loggedIn":false,"user":null})");
    t.state.token.set("orv_t");
    EXPECT_EQ(auth_status_json(auth_snapshot(t.app)),
              R"({"loggedIn":true,"user":{"steamId":"1","name":"A","avatar":null,"admin":false,"ban":null}})");
}

TEST_F(AccountState, CommandsAnswerTheWebBaseAndTheStatus) {
    // The callback writes to a local variable, so this works only for handlers that answer before
    // invoke_handler returns. If none has answered by then, the caller gets an error reading no
    // answer.
    auto call = [&](std::string name) {
        std::optional<platform::CommandResult> answer;
        EXPECT_TRUE(invoke_handler(t.app, {"main", name, "{}"}, [&](platform::CommandResult r) { answer = r; }));
        return answer.value_or(std::unexpected(std::string("no answer")));
    };
    env.set("ORVANE_WEB", nullptr);
    EXPECT_EQ(call("web_base"), "\"https://example.com/base\"");
    env.set("ORVANE_WEB", "https://web.example.com/");
    // The variable takes precedence and is normalised, which removes its trailing slash.
    EXPECT_EQ(call("web_base"), "\"https://web.example.com\"");
    EXPECT_EQ(call("auth_status"), R"({"loggedIn":false,"user":null})");
    t.state.token.set("orv_t");
    EXPECT_EQ(call("auth_status"), R"({"loggedIn":true,"user":null})");
}

// One apply_session call must reach the token, the flag, the live feed, the voice engine and the
// pages. The user is still null in the event because apply_session receives only a token.
TEST_F(AccountState, SignInSendsTheLiveTargetAndVoiceThenEmits) {
    fill_cells();
    auto [before, version] = live->borrow();
    apply_session(t.app, "orv_t");

    EXPECT_EQ(t.state.token.get(), "orv_t");
    EXPECT_TRUE(LOGGED_IN.load());
    auto [target, after] = live->borrow();
    // The scheme becomes wss and /api/ws is appended after the base's own path. The token travels
    // beside the address.
    EXPECT_EQ(target, (LiveSession{"wss://api.example.com/base/api/ws", "orv_t"}));
    // The order is checked as well: voice is configured with its key before it is started.
    EXPECT_EQ(voice->take(), (std::vector<std::string>{"config T", "start wss://api.example.com/base/api/voice orv_t"}));
    EXPECT_EQ(auth_events(), (std::vector<EmittedEvent>{{"*", "auth://changed", R"({"loggedIn":true,"user":null})"}}));

    // The same token again: the live feed is woken again and voice restarted.
    apply_session(t.app, "orv_t");
    // The value sent is equal to the one already held, so only the version shows that the feed was
    // woken again.
    EXPECT_GT(live->version(), after);
    // The two entries are a configuration and a start, as after the first call.
    EXPECT_EQ(voice->take().size(), 2u);
}

TEST_F(AccountState, SignInWithVoiceOffOnlyConfiguresVoice) {
    t.state.settings.with_lock([](Settings& s) {
        // The key changes together with the switch, so the entry config V proves that the current
        // settings are read and that no start follows.
        s.voice.enabled = false;
        s.hotkeys.ptt = "V";
    });
    fill_cells();
    // A user held beforehand shows whether apply_session touches it on sign-in.
    t.state.user.set(User{"1", "A", std::nullopt, false, std::nullopt});
    apply_session(t.app, "orv_t");
    EXPECT_EQ(voice->take(), (std::vector<std::string>{"config V"}));
    EXPECT_TRUE(t.state.user.get()) << "sign-in leaves the user to its caller";
}

TEST_F(AccountState, SignOutClearsEverythingAndEndsTheModes) {
    fill_cells();
    apply_session(t.app, "orv_t");
    t.state.user.set(User{"1", "A", std::nullopt, false, std::nullopt});
    // Edit and menu are on while the big map stays off. Only a mode that was on may emit an event,
    // so exactly two mode events are expected below.
    OVERLAY_EDIT.store(true);
    OVERLAY_MENU.store(true);
    // Drops what the sign-in recorded, so the exact comparisons below see the sign-out alone.
    voice->take();
    t.shell.take_events();

    apply_session(t.app, std::nullopt);
    EXPECT_EQ(t.state.token.get(), std::nullopt);
    EXPECT_EQ(t.state.user.get(), std::nullopt);
    EXPECT_FALSE(LOGGED_IN.load());
    EXPECT_FALSE(OVERLAY_EDIT.load() || OVERLAY_BIGMAP.load() || OVERLAY_MENU.load());
    EXPECT_EQ(live->borrow().first, std::nullopt);
    EXPECT_EQ(voice->take(), std::vector<std::string>{"stop"});
    // The modes end before the pages hear of the sign-out, and the user is already cleared by
    // then, because the last event carries null.
    EXPECT_EQ(t.shell.take_events(), (std::vector<EmittedEvent>{
                                          {"*", "overlay://edit", "false"},
                                          {"*", "overlay://menu", "false"},
                                          {"*", "auth://changed", R"({"loggedIn":false,"user":null})"},
                                      }));
}

// The live and voice cells are left empty here. Both calls must tolerate that, still switch the
// flag, and still tell the pages, once each.
TEST_F(AccountState, BeforeSetupOnlyTheStateChanges) {
    apply_session(t.app, "orv_t");
    EXPECT_TRUE(LOGGED_IN.load());
    apply_session(t.app, std::nullopt);
    EXPECT_FALSE(LOGGED_IN.load());
    EXPECT_EQ(auth_events().size(), 2u);
}

// A profile appends a hyphen and its name to the entry's target, so several profiles on one
// machine keep separate sessions. The entry is computed from the environment on each call, which
// is why changing the variable takes effect at once.
TEST_F(AccountState, TokenEntryIsNamedByTheProfile) {
    EXPECT_EQ(session_entry(), (platform::CredentialEntry{"Orvane", "app-session"}));
    env.set("ORVANE_PROFILE", "Dev2");
    EXPECT_EQ(session_entry(), (platform::CredentialEntry{"Orvane-Dev2", "app-session"}));
    ASSERT_TRUE(save_token(t.app, "orv_x"));
    // What is stored is the token together with the origin of the service in use, not the bare
    // token.
    EXPECT_EQ(t.credentials.secret("Orvane-Dev2"), stored_credential_text("orv_x", service_origin(t.app.service.api_base)));
    // The entry without a profile must stay untouched.
    EXPECT_EQ(t.credentials.secret("Orvane"), std::nullopt);
}

// A token is used only with the service that issued it: one stored for another origin is not
// read (and stays stored for that service); one stored before origins were kept is the service's
// in use, so nobody is signed out by the upgrade.
TEST_F(AccountState, TheStoredTokenGoesOnlyToTheServiceThatIssuedIt) {
    const std::string here = service_origin(t.app.service.api_base);
    // Guards the table below: if the test's own service were the built-in one, the row stored for
    // the built-in service would match and prove nothing.
    ASSERT_NE(here, "https://api.orvane.vn") << here;
    // An origin is scheme, host and port; the path /v2 is not part of it.
    EXPECT_EQ(service_origin("https://api.orvane.vn/v2"), "https://api.orvane.vn");

    // An empty third column means the token is not read. Scheme and port count, so the same host
    // over http is a different origin. Text that is not a credential is taken as an older bare
    // token, but a credential object lacking its origin is refused and not treated as one.
    const struct {
        const char* name;
        std::string secret;
        std::optional<std::string> read;
    } cases[] = {
        {"stored for this service", stored_credential_text("orv_a", here), "orv_a"},
        {"stored for the built-in service", stored_credential_text("orv_a", "https://api.orvane.vn"), std::nullopt},
        {"stored for the same host over http", stored_credential_text("orv_a", "http://api.example.com"), std::nullopt},
        {"stored for another port", stored_credential_text("orv_a", "http://127.0.0.1:1"), std::nullopt},
        {"stored before origins were kept", "orv_a", "orv_a"},
        {"a credential without its origin", R"({"token":"orv_a"})", std::nullopt},
        {"a credential whose token would bend a header", stored_credential_text("orv_a\r\nX: 1", here), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the entry on every turn, so the rows do not depend on each other.
        t.credentials.put("Orvane", c.secret);
        EXPECT_EQ(read_stored_token(t.app), c.read);
        // Refusing a token must not delete it; the service it belongs to may be used again later.
        EXPECT_EQ(t.credentials.secret("Orvane"), c.secret) << "kept as it was";
    }
}

TEST_F(AccountState, StoreFailuresAndBadStoredTokens) {
    t.credentials.fail_set = true;
    auto saved = save_token(t.app, "orv_x");
    ASSERT_FALSE(saved);
    // The message shown to the player comes first, followed by the store's own reason.
    EXPECT_EQ(saved.error(), "Không lưu được phiên đăng nhập: the keyring is locked");

    // The test writes to the store directly here, which works although fail_set is still on.
    t.credentials.put("Orvane", "orv_ok");
    EXPECT_EQ(read_stored_token(t.app), "orv_ok");
    // A bare older token passes through the same form check as a token inside a credential.
    t.credentials.put("Orvane", "orv_ok\r\nX-Injected: 1");
    EXPECT_EQ(read_stored_token(t.app), std::nullopt);
    t.credentials.fail_get = true;
    // A store that cannot be read counts as no stored token and gives no error.
    EXPECT_EQ(read_stored_token(t.app), std::nullopt);

    t.credentials.fail_delete = true;
    clear_stored_session(t.app);  // ignored
    // The count shows that the delete was attempted, even though it failed and the failure went no
    // further.
    EXPECT_EQ(t.credentials.deletes, 1);
}

// A sign-in stores its token and applies it; a sign-out deletes it and applies none. Run against
// each other, they must leave the store and the program in agreement: a token stored exactly when
// the program shows signed in.
TEST_F(AccountState, InterleavedSignInAndSignOutAgree) {
    testing::LogCapture quiet;
    // Slowing the delete widens the gap between changing the store and changing the state, where
    // the other thread could slip in.
    t.credentials.delete_delay_us = 300;
    // The outcome of a race depends on scheduling, so one round would prove little. Each round
    // starts from whatever the last one left, signed in or out.
    for (int round = 0; round < 100; ++round) {
        // Both threads block until the second arrives, so they begin together. A latch cannot be
        // reset, hence a new one per round.
        std::latch go(2);
        std::thread in([&] {
            go.arrive_and_wait();
            // A failed assertion here leaves only the thread's lambda; the checks after the joins
            // still run.
            ASSERT_TRUE(sign_in(t.app, "orv_t", User{"1", "A", std::nullopt, false, std::nullopt}));
        });
        std::thread out([&] {
            go.arrive_and_wait();
            sign_out(t.app);
        });
        in.join();
        out.join();
        // Either thread may win, so no particular result is expected, only that store, token and
        // flag tell the same story. They are read after both joins, when nothing else changes
        // them.
        bool stored = t.credentials.secret("Orvane").has_value();
        ASSERT_EQ(stored, t.state.token.get().has_value()) << "round " << round;
        ASSERT_EQ(stored, LOGGED_IN.load()) << "round " << round;
    }
}

}  // namespace
}  // namespace orvane
