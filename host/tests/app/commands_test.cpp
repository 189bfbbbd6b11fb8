/*
 * Drives the app's commands the way a window would, by name and JSON argument text, and checks
 * what comes back. Each test goes through call(), which hands the command to invoke_handler and
 * waits for the answer. The effects are then read from process-wide flags, from the fakes inside
 * TestApp and from the events its shell recorded. Since the flags outlive a single test, the
 * fixture clears those it lists before each one.
 */
#include "kernel/commands.hpp"

#include <gtest/gtest.h>

#include <future>

#include <nlohmann/json.hpp>

#include "kernel/flags.hpp"
#include "overlay/overlay_modes.hpp"
#include "core/json_writer.hpp"
#include "support/test_app.hpp"

namespace orvane {
namespace {

using platform::CommandResult;
using testing::EmittedEvent;
using testing::TestApp;

// Calls a command and waits for its answer (async commands answer from the runtime).
std::optional<CommandResult> call(TestApp& t, std::string name, std::string args = "{}") {
    // The callback refers to this local promise, so the function must not return before a handled
    // command has answered. A late answer fails the check after five seconds, yet get() goes on
    // waiting and keeps the promise alive.
    std::promise<CommandResult> answer;
    auto future = answer.get_future();
    bool handled = invoke_handler(t.app, {"main", std::move(name), std::move(args)},
                                  [&answer](CommandResult r) { answer.set_value(std::move(r)); });
    // None means that no command took the name. A command that ran and failed gives a result
    // holding an error instead, which is why the tests look at both `r` and `*r`.
    if (!handled) return std::nullopt;
    EXPECT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    return future.get();
}

class CommandTest : public ::testing::Test {
protected:
    // The member `t` is built before SetUp runs, so these stores also undo whatever its
    // construction may have set.
    void SetUp() override {
        for (auto* flag : {&OVERLAY_EDIT, &OVERLAY_BIGMAP, &OVERLAY_MENU, &OVERLAY_TYPING, &OVERLAY_VISIBLE,
                           &LOGGED_IN, &ELEVATED_NOTICE_DISMISSED, &GAME_ELEVATED}) {
            flag->store(false);
        }
    }
    TestApp t;
};

TEST_F(CommandTest, MatchesWholeNamesOnly) {
    // Near misses: wrong case, a space on either side, a name cut short or extended, a plugin's
    // name and the empty one.
    for (const char* name : {"Login", "login ", " login", "log", "get_settings_", "plugin:window|close",
                             "dismiss_elevated_notice_x", ""}) {
        EXPECT_FALSE(call(t, name)) << name;
    }
    for (const char* name : {"auth_status", "live_status", "dismiss_elevated_notice", "default_settings"}) {
        // Only the outer optional is tested, so a command that answers with an error would pass
        // here too.
        EXPECT_TRUE(call(t, name)) << name;
    }
}

TEST_F(CommandTest, ArgumentErrors) {
    struct Case {
        std::string command;
        std::string args;
        std::string error;
    };
    // Error texts are compared whole. For a u32, 2.5 is a wrong type, while -1 and 4294967296, one
    // past the largest, are integers out of range and give "invalid value".
    const Case cases[] = {
        {"set_overlay_typing", R"({"on":1})",
         "invalid args `on` for command `set_overlay_typing`: invalid type: integer `1`, expected a boolean"},
        {"set_overlay_edit", "{}",
         "invalid args `on` for command `set_overlay_edit`: command set_overlay_edit missing required key on"},
        {"set_overlay_menu", R"({"on":null})",
         "invalid args `on` for command `set_overlay_menu`: invalid type: null, expected a boolean"},
        {"open_url", R"({"url":["x"]})", "invalid args `url` for command `open_url`: invalid type: sequence, expected a string"},
        {"report_error", R"({"kind":"error"})",
         "invalid args `message` for command `report_error`: command report_error missing required key message"},
        {"report_error", R"({"kind":"error","message":"m","stack":5})",
         "invalid args `stack` for command `report_error`: invalid type: integer `5`, expected a string"},
        {"recent_kills", R"({"n":2.5})",
         "invalid args `n` for command `recent_kills`: invalid type: floating point `2.5`, expected u32"},
        {"recent_kills", R"({"n":-1})", "invalid args `n` for command `recent_kills`: invalid value: integer `-1`, expected u32"},
        {"recent_kills", R"({"n":4294967296})",
         "invalid args `n` for command `recent_kills`: invalid value: integer `4294967296`, expected u32"},
        {"save_settings", "{}",
         "invalid args `settings` for command `save_settings`: command save_settings missing required key settings"},
    };
    for (const auto& c : cases) {
        auto r = call(t, c.command, c.args);
        ASSERT_TRUE(r) << c.command;
        ASSERT_FALSE(*r) << c.command << " " << c.args;
        EXPECT_EQ(r->error(), c.error);
    }
    // The refused call with `"on":1` must not have reached the flag.
    EXPECT_FALSE(OVERLAY_TYPING.load());
    // The largest u32 passes the argument check (the command body answers after it).
    auto max = call(t, "recent_kills", R"({"n":4294967295})");
    // An error is expected here as well, but one from the command body; its text must therefore
    // lack "invalid args".
    ASSERT_TRUE(max && !*max);
    EXPECT_EQ(max->error().find("invalid args"), std::string::npos);
}

TEST_F(CommandTest, OpenUrlAcceptsHttpAndHttpsOnlyAsSent) {
    const std::pair<std::string, bool> cases[] = {
        {"https://example.com/a?b=1", true},
        {"HTTPS://Example.com/x", true},
        {"http://127.0.0.1:8080/", true},
        {"mailto:a@b.c", false},
        {"file:///etc/passwd", false},
        {"example.com", false},
        {"", false},
        {"javascript:alert(1)", false},
        {" https://example.com", false},
        {"https://exa\tmple.com", false},
        {"https://example.com/\n", false},
        {"https://", false},
    };
    for (const auto& [url, ok] : cases) {
        t.opener.opened.clear();
        std::string args = "{\"url\":";
        // Escapes the tab and the newline. Raw control characters are not valid inside a JSON
        // string, so without this the URL rule would not be what refuses them.
        json::append_string(args, url);
        args += "}";
        auto r = call(t, "open_url", args);
        ASSERT_TRUE(r);
        if (ok) {
            EXPECT_TRUE(*r) << url;
            EXPECT_EQ(t.opener.opened, std::vector<std::string>{url});
        } else {
            ASSERT_FALSE(*r) << url;
            EXPECT_EQ(r->error(), "Liên kết không hợp lệ") << url;
            EXPECT_TRUE(t.opener.opened.empty()) << url;
        }
    }
    // With the opener failing, a valid link passes the URL rule and the opener's own text becomes
    // the command's error.
    t.opener.fail = true;
    auto failed = call(t, "open_url", R"({"url":"https://example.com"})");
    ASSERT_TRUE(failed && !*failed);
    EXPECT_EQ(failed->error(), "no handler for this link");
}

TEST_F(CommandTest, OverlayModeCommands) {
    // Edit mode needs a session; the menu does not; the big map needs the overlay shown.
    EXPECT_EQ(call(t, "set_overlay_edit", R"({"on":true})"), CommandResult("null"));
    // A refused switch still answers "null", so only the flag shows that nothing happened.
    EXPECT_FALSE(OVERLAY_EDIT.load());
    EXPECT_EQ(call(t, "set_overlay_bigmap", R"({"on":true})"), CommandResult("null"));
    EXPECT_FALSE(OVERLAY_BIGMAP.load());
    EXPECT_EQ(call(t, "set_overlay_menu", R"({"on":true})"), CommandResult("null"));
    EXPECT_EQ(call(t, "set_overlay_menu", R"({"on":true})"), CommandResult("null"));  // no change, no event
    LOGGED_IN.store(true);
    OVERLAY_VISIBLE.store(true);
    call(t, "set_overlay_edit", R"({"on":true})");
    call(t, "set_overlay_bigmap", R"({"on":true})");
    call(t, "set_overlay_menu", R"({"on":false})");
    EXPECT_TRUE(OVERLAY_EDIT.load() && OVERLAY_BIGMAP.load() && !OVERLAY_MENU.load());
    // Seven calls leave four events: the refused edit and big map calls and the repeated menu call
    // emit none, and the rest keep the order of the calls.
    EXPECT_EQ(t.shell.take_events(), (std::vector<EmittedEvent>{
                                          {"*", "overlay://menu", "true"},
                                          {"*", "overlay://edit", "true"},
                                          {"*", "overlay://bigmap", "true"},
                                          {"*", "overlay://menu", "false"},
                                      }));
    call(t, "set_overlay_typing", R"({"on":true})");
    EXPECT_TRUE(OVERLAY_TYPING.load());
    call(t, "set_overlay_escape", R"({"on":true})");
    // Reads the flag and clears it in one step. SetUp does not reset this one, so leaving it set
    // would carry it into later tests.
    EXPECT_TRUE(OVERLAY_ESCAPE_CLAIMED.exchange(false));
}

TEST_F(CommandTest, ElevatedNoticeAndPong) {
    GAME_ELEVATED.store(true);
    // The first answer depends on launcher_elevated(), so the expected value is computed here and
    // the test holds either way.
    bool due = !launcher_elevated();
    EXPECT_EQ(call(t, "elevated_notice"), CommandResult(due ? "true" : "false"));
    EXPECT_EQ(call(t, "dismiss_elevated_notice"), CommandResult("null"));
    // GAME_ELEVATED is still true at this point; the dismissal alone turns the answer to false.
    EXPECT_EQ(call(t, "elevated_notice"), CommandResult("false"));
    EXPECT_EQ(t.shell.take_events(), (std::vector<EmittedEvent>{{"*", "game://elevated", "false"}}));
    LAST_OVERLAY_PONG_MS.store(0);
    EXPECT_EQ(call(t, "overlay_pong"), CommandResult("null"));
    // The store of 0 above proves that the value comes from this call. The bound also tells
    // milliseconds from seconds, which would be a thousand times smaller.
    EXPECT_GT(LAST_OVERLAY_PONG_MS.load(), 1'700'000'000'000u);
}

TEST_F(CommandTest, SettingsCommands) {
    auto defaults = call(t, "default_settings");
    ASSERT_TRUE(defaults && *defaults);
    EXPECT_EQ(**defaults, Settings::default_().serialize());
    // Names a single key; the save must succeed without the others.
    auto saved = call(t, "save_settings", R"({"settings":{"autostart":true}})");
    ASSERT_TRUE(saved && *saved) << (saved && !*saved ? saved->error() : "");
    EXPECT_TRUE(t.state.settings.get().autostart);
    // Reading the settings back must give the very text that the save answered with.
    EXPECT_EQ(call(t, "get_settings"), *saved);
    EXPECT_TRUE(t.autostart.enabled);
    auto events = t.shell.take_events();
    ASSERT_FALSE(events.empty());
    // Only the last event is compared, so a save may emit others before it. Its payload is the
    // same text as the answer.
    EXPECT_EQ(events.back(), (EmittedEvent{"*", "settings://changed", **saved}));
}

TEST_F(CommandTest, AsyncCommandsAnswerFromTheirTask) {
    // The listing runs on the blocking pool; whatever this machine has, both lists are there.
    auto r = call(t, "audio_devices");
    ASSERT_TRUE(r && *r) << (r && !*r ? r->error() : "no answer");
    auto list = nlohmann::json::parse(**r);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list.at("inputs").is_array());
    EXPECT_TRUE(list.at("outputs").is_array());
    // Checked on the raw text, because the parsed object does not keep the order in which the keys
    // were written.
    EXPECT_TRUE(r->value().starts_with(R"({"inputs":[)"));
    // Answers are JSON text, so the word comes with its quotes.
    EXPECT_EQ(call(t, "live_status"), CommandResult("\"off\""));
}

}  // namespace
}  // namespace orvane
