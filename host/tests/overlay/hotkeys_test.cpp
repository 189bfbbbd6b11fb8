/*
 * Follows a hotkey from its text in the settings to the event that its action sends. Texts are
 * parsed either to a single key code or to a shortcut. Shortcuts are registered with the keyboard
 * and come back through on_global_shortcut(), while single keys are read by repeated looks at what
 * is held or was pressed, and both ways lead to the same actions. Which keys are registered and
 * what an action does depend on global flags and on the window in front, so the fixtures reset the
 * flags and put the game in front. Work for the main thread waits in the shell until a test calls
 * run_pending().
 */
#include "overlay/hotkeys.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "kernel/flags.hpp"
#include "overlay/overlay_modes.hpp"
#include "support/fake_desktop.hpp"
#include "support/pass_loop.hpp"
#include "support/test_app.hpp"

namespace orvane {
namespace {

using platform::parse_shortcut;
using platform::Shortcut;
using testing::EmittedEvent;
using Strings = std::vector<std::string>;

TEST(SingleKeys, ParseToVirtualKeyCodes) {
    // Blanks around the key are dropped, and letters may have either case, but names such as "Up"
    // or "F5" must be spelled exactly. Function keys count up from 0x70, so F24 is 0x70 + 23 =
    // 0x87, and a leading zero is accepted. "F" alone is the letter. "+" and "=" give the same
    // code, and anything joined with a modifier is not a single key.
    const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {
        {"M", 0x4D},          {"m", 0x4D},        {" m\t", 0x4D},       {"7", 0x37},
        {"'", 0xDE},          {"+", 0xBB},        {"=", 0xBB},          {",", 0xBC},
        {"-", 0xBD},          {".", 0xBE},        {"/", 0xBF},          {";", 0xBA},
        {"[", 0xDB},          {"\\", 0xDC},       {"]", 0xDD},          {"`", 0xC0},
        {"F1", 0x70},         {"F24", 0x87},      {"F05", 0x74},        {"F0", std::nullopt},
        {"F25", std::nullopt}, {"F-1", std::nullopt}, {"f5", std::nullopt}, {"F", 0x46},
        {"F5x", std::nullopt}, {"Numpad0", 0x60}, {"Numpad9", 0x69},    {"Numpad10", std::nullopt},
        {"Up", 0x26},         {"Down", 0x28},     {"Left", 0x25},       {"Right", 0x27},
        {"Home", 0x24},       {"End", 0x23},      {"PageUp", 0x21},     {"PageDown", 0x22},
        {"Insert", 0x2D},     {"Delete", 0x2E},   {"NumpadAdd", 0x6B},  {"NumpadSubtract", 0x6D},
        {"NumpadMultiply", 0x6A}, {"NumpadDivide", 0x6F}, {"NumpadDecimal", 0x6E},
        {"", std::nullopt},   {"  ", std::nullopt}, {"Escape", std::nullopt}, {"up", std::nullopt},
        {"Ctrl + M", std::nullopt}, {"Alt+=", std::nullopt}, {"++", std::nullopt}, {"*", std::nullopt},
        {"\xC3\xA9", std::nullopt},  // é
    };
    // The quotes in the message make a failing empty or blank text visible.
    for (auto [text, code] : cases) EXPECT_EQ(parse_single_key(text), code) << "'" << text << "'";
}

// The flags are shared by the whole process, so they are cleared before and after each test, and
// between the cases of the tables that need it.
void reset_flags() {
    for (auto* flag : {&OVERLAY_EDIT, &OVERLAY_BIGMAP, &OVERLAY_MENU, &OVERLAY_TYPING, &OVERLAY_VISIBLE, &LOGGED_IN,
                       &GAME_ELEVATED}) {
        flag->store(false);
    }
    SAVED_FOREGROUND.store(0);
}

constexpr std::uint64_t kGame = 500;
constexpr std::uint64_t kOther = 600;

// The game is in front, the overlay window exists but counts as hidden, and nobody is signed in. A
// test turns on what its action needs.
class HotkeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_flags();
        override_launcher_elevated(false);
        t.app.window_system = &ws;
        t.app.keyboard = &kb;
        t.app.clock = &clock;
        ASSERT_TRUE(t.shell.create_window({.label = "overlay"}));
        ws.windows[kGame] = {42, {"UnrealWindow", "The Isle"}, platform::ScreenRect{0, 0, 800, 600}, std::nullopt};
        ws.processes[42] = {"/g/TheIsle.exe", platform::Elevation::no};
        ws.windows[kOther] = {43, {"XTerm", "xterm"}, platform::ScreenRect{0, 0, 80, 60}, std::nullopt};
        ws.processes[43] = {"/usr/bin/xterm", platform::Elevation::no};
        ws.set_foreground(kGame);
    }
    void TearDown() override {
        reset_flags();
        override_launcher_elevated(std::nullopt);
    }
    // Changes the settings and nothing else: shortcuts already registered stay as they are until
    // register_hotkeys() runs.
    void set_hotkeys(const std::function<void(Hotkeys&)>& change) {
        t.state.settings.with_lock([&](Settings& s) { change(s.hotkeys); });
    }
    std::vector<Shortcut> shortcuts(const std::vector<std::string_view>& texts) {
        std::vector<Shortcut> out;
        // The parse result is dereferenced without a check, so a text given here must be a valid
        // shortcut.
        for (auto text : texts) out.push_back(*parse_shortcut(text));
        return out;
    }

    // The app in t holds pointers to these three, so they are declared first and destroyed last.
    testing::FakeWindowSystem ws;
    testing::FakeKeyboard kb;
    ManualClock clock;
    testing::TestApp t;
};

TEST_F(HotkeyTest, BindingsComeInTheActionOrder) {
    auto bindings = hotkey_bindings(t.app);
    Strings actions;
    for (const auto& b : bindings) actions.emplace_back(b.action);
    // The order matters beyond display: when two actions share a key or combination, the earlier
    // one in this list runs.
    EXPECT_EQ(actions, (Strings{"menu", "hide", "bigMap", "zoomIn", "zoomOut", "settings", "cardShare", "cardOpen"}));
    EXPECT_EQ(bindings[5], (HotkeyBinding{"settings", "Ctrl+Shift+O"}));
}

TEST_F(HotkeyTest, RegistrationsFollowVisibilityModesAndBlindness) {
    struct Case {
        bool visible;
        bool mode;
        bool blind;
        std::vector<std::string_view> registered;
    };
    // The settings shortcut is registered in every state, so that it works while the overlay is
    // hidden. The zoom combinations need a visible overlay, and Escape needs a mode as well. Plain
    // keys such as M and F8 are registered only when the overlay is visible and the keys are
    // blind; otherwise they are left to the poll. Registering them takes them from other programs
    // too.
    const Case cases[] = {
        {false, false, false, {"Ctrl+Shift+O"}},
        {true, false, false, {"Ctrl+Shift+O", "Alt+=", "Alt+-"}},
        {true, true, false, {"Ctrl+Shift+O", "Alt+=", "Alt+-", "Escape"}},
        {false, true, false, {"Ctrl+Shift+O"}},
        {false, false, true, {"Ctrl+Shift+O"}},
        {true, false, true, {"Ctrl+Shift+O", "M", "Alt+=", "Alt+-", "F8", "F9", "F6", "F7"}},
        {true, true, true, {"Ctrl+Shift+O", "M", "Alt+=", "Alt+-", "F8", "F9", "F6", "F7", "Escape"}},
    };
    // Each case writes all three flags, so no reset is needed between them. The comparison is with
    // the full list in order, which also shows that keys of the case before are gone.
    for (const auto& c : cases) {
        OVERLAY_VISIBLE.store(c.visible);
        OVERLAY_MENU.store(c.mode);
        GAME_ELEVATED.store(c.blind);
        register_hotkeys(t.app);
        // The three flags are printed as digits, so "110" means visible, with a mode, not blind.
        EXPECT_EQ(kb.registered, shortcuts(c.registered)) << c.visible << c.mode << c.blind;
    }
}

TEST_F(HotkeyTest, BadAndRefusedTextsAreLoggedAndTheOthersStillRegister) {
    testing::TargetLogCapture log;
    set_hotkeys([](Hotkeys& h) {
        // An empty text is reported like any other bad one, which is why the first expected line
        // has two spaces in a row.
        h.settings = "";
        h.zoomIn = "Ctrl+Hyper+Q";
        h.zoomOut = "Ctrl + M";  // not a single key: the shortcut parser takes it
        h.cardShare = "Ctrl+Shift+O";
    });
    // The fake turns this combination down, as happens when another program holds it. The spaces
    // in "Ctrl + M" make no difference, and the refusal is logged in other words than a text that
    // does not parse.
    kb.refused.push_back(*parse_shortcut("Ctrl+M"));
    OVERLAY_VISIBLE.store(true);
    register_hotkeys(t.app);
    // Three bad or refused bindings before it do not keep the card's combination from being
    // registered. The single keys are missing because they are not blind here.
    EXPECT_EQ(kb.registered, shortcuts({"Ctrl+Shift+O"}));
    EXPECT_EQ(log.lines(), (Strings{"[orvane_lib][WARN] hotkey  invalid",
                                    "[orvane_lib][WARN] hotkey Ctrl+Hyper+Q invalid",
                                    "[orvane_lib][WARN] hotkey Ctrl + M not registered: held by another program"}));
}

TEST_F(HotkeyTest, RebuildsFromOtherThreadsRunOneAfterTheOtherOnTheMainThread) {
    OVERLAY_VISIBLE.store(true);
    std::jthread([&] { register_hotkeys(t.app); }).join();
    // From another thread the call just queues the rebuild. The keyboard is not touched before the
    // main loop turns, even though the thread has already been joined.
    EXPECT_EQ(kb.unregister_all_calls, 0);
    OVERLAY_VISIBLE.store(false);
    std::jthread([&] { register_hotkeys(t.app); }).join();
    t.shell.run_pending();
    // Each rebuild replaced the whole set with what held when it ran.
    EXPECT_EQ(kb.unregister_all_calls, 2);
    // The first request was made while the overlay was visible, but both rebuilds ran after it was
    // hidden, so the zoom combinations never come in.
    EXPECT_EQ(kb.registered, shortcuts({"Ctrl+Shift+O"}));
}

TEST_F(HotkeyTest, ShortcutPressesFindTheirAction) {
    // Signed in and visible, so that an action which stays silent below does so because of the key
    // and not for want of a session or an overlay.
    LOGGED_IN.store(true);
    OVERLAY_VISIBLE.store(true);
    set_hotkeys([](Hotkeys& h) {
        h.hide = "Escape";        // "Escape" always means the escape action
        h.zoomIn = "Ctrl+Shift+O";  // the same combination as settings: the earlier binding wins
    });
    // A release does nothing, otherwise one press would act twice.
    on_global_shortcut(t.app, *parse_shortcut("Ctrl+Shift+O"), platform::ShortcutState::released);
    EXPECT_TRUE(t.shell.take_events().empty());
    on_global_shortcut(t.app, *parse_shortcut("ctrl+shift+o"), platform::ShortcutState::pressed);
    // The action arrives as JSON, hence the quotes inside the string. Zoom in comes before
    // settings in the action order, so edit mode is not toggled.
    EXPECT_EQ(t.shell.take_events(), (std::vector<EmittedEvent>{{"*", "overlay://hotkey", "\"zoomIn\""}}));
    on_global_shortcut(t.app, *parse_shortcut("Alt+-"), platform::ShortcutState::pressed);
    EXPECT_EQ(t.shell.take_events(), (std::vector<EmittedEvent>{{"*", "overlay://hotkey", "\"zoomOut\""}}));
    on_global_shortcut(t.app, *parse_shortcut("Escape"), platform::ShortcutState::pressed);
    EXPECT_TRUE(t.shell.take_events().empty());  // escape with no mode on: nothing, and no hide
    // A combination bound to no action is ignored.
    on_global_shortcut(t.app, *parse_shortcut("Ctrl+Alt+Delete"), platform::ShortcutState::pressed);
    EXPECT_TRUE(t.shell.take_events().empty());
}

TEST_F(HotkeyTest, Actions) {
    struct Case {
        const char* name;
        bool visible, logged_in, game_in_front;
        std::vector<OverlayMode> on_before;
        std::string_view action;
        std::vector<EmittedEvent> events;
    };
    // Closing the menu has no conditions, while opening it needs the game in front or another open
    // mode. Settings needs a session but neither the overlay nor the game. Escape ends one mode at
    // a time: edit before big map, and big map before the menu. The cards do nothing in the host
    // but tell the page, and an unknown action sends nothing.
    const Case cases[] = {
        {"menu opens over the game", true, false, true, {}, "menu", {{"*", "overlay://menu", "true"}}},
        {"menu closes", false, false, false, {OverlayMode::menu}, "menu", {{"*", "overlay://menu", "false"}}},
        {"menu needs the game in front", true, false, false, {}, "menu", {}},
        {"an open mode stands for the game", true, false, false, {OverlayMode::edit}, "menu",
         {{"*", "overlay://menu", "true"}}},
        {"big map needs the overlay", false, false, true, {}, "bigMap", {}},
        {"big map opens", true, false, true, {}, "bigMap", {{"*", "overlay://bigmap", "true"}}},
        {"escape ends edit first", true, false, true, {OverlayMode::edit, OverlayMode::menu}, "escape",
         {{"*", "overlay://edit", "false"}}},
        {"escape then big map", true, false, true, {OverlayMode::bigmap, OverlayMode::menu}, "escape",
         {{"*", "overlay://bigmap", "false"}}},
        {"settings needs a session", true, false, true, {}, "settings", {}},
        {"settings toggles edit while hidden", false, true, false, {}, "settings", {{"*", "overlay://edit", "true"}}},
        {"settings toggles edit off", true, true, true, {OverlayMode::edit}, "settings",
         {{"*", "overlay://edit", "false"}}},
        {"hide", true, false, false, {}, "hide", {{"*", "overlay://hide", "null"}}},
        {"hide while hidden", false, false, true, {}, "hide", {}},
        {"card share", true, false, false, {}, "cardShare", {{"*", "overlay://hotkey", "\"cardShare\""}}},
        {"card open while hidden", false, false, true, {}, "cardOpen", {}},
        {"unknown", true, true, true, {}, "ptt", {}},
    };
    for (const auto& c : cases) {
        reset_flags();
        OVERLAY_VISIBLE.store(c.visible);
        LOGGED_IN.store(c.logged_in);
        ws.set_foreground(c.game_in_front ? kGame : kOther);
        // The flags are set directly, so that no event or focus change of an earlier mode mixes
        // with those of the action.
        for (auto mode : c.on_before) mode_flag(mode).store(true);
        t.shell.take_events();
        handle_hotkey_action(t.app, c.action);
        // The events are taken before the main loop turns: the action sends them during the call
        // itself.
        EXPECT_EQ(t.shell.take_events(), c.events) << c.name;
        // Runs what the action left for the main thread, so that it does not spill into the next
        // case.
        t.shell.run_pending();
    }
}

// A card shown over the open menu: the first Escape goes to the page, which closes the card; the
// next one closes the menu. Leaving every mode drops a claim a reloaded page could not take back.
TEST_F(HotkeyTest, EscapeClaimedByThePageGoesToItOnce) {
    OVERLAY_VISIBLE.store(true);
    OVERLAY_MENU.store(true);
    OVERLAY_ESCAPE_CLAIMED.store(true);
    t.shell.take_events();
    handle_hotkey_action(t.app, "escape");
    EXPECT_EQ(t.shell.take_events(), (std::vector<EmittedEvent>{{"*", "overlay://hotkey", "\"escape\""}}));
    // The page got the key and the menu stayed open. The claim is used up by that one press, so
    // the next Escape has its usual meaning.
    EXPECT_TRUE(OVERLAY_MENU.load());
    handle_hotkey_action(t.app, "escape");
    EXPECT_EQ(t.shell.take_events(), (std::vector<EmittedEvent>{{"*", "overlay://menu", "false"}}));
    t.shell.run_pending();

    OVERLAY_MENU.store(true);
    OVERLAY_ESCAPE_CLAIMED.store(true);
    set_overlay_mode(t.app, OverlayMode::menu, false, false);
    EXPECT_FALSE(OVERLAY_ESCAPE_CLAIMED.load());
    t.shell.run_pending();
    // reset_flags() does not cover this flag, so the test leaves it cleared itself.
    OVERLAY_ESCAPE_CLAIMED.store(false);
}

class KeyPollTest : public HotkeyTest {
protected:
    void SetUp() override {
        HotkeyTest::SetUp();
        // Big map does nothing over a hidden overlay, so the poll tests start with it shown.
        OVERLAY_VISIBLE.store(true);
    }
    // One pass; the actions it handed to the main thread, run there.
    std::vector<EmittedEvent> pass() {
        poll_pass(t.app, state);
        // Whatever was sent before the main loop turns is dropped, including events from the
        // test's own setup, such as a mode it opened. What is returned comes from the actions run
        // on the main thread.
        t.shell.take_events();
        t.shell.run_pending();
        return t.shell.take_events();
    }
    // Remembers the keys from one look to the next, which is how a held key is told from a new
    // press. A loop over cases must empty it, or a case would start with the keys of the one
    // before.
    KeyPollState state;
};

// With the default bindings F8 works the menu and M the big map. F8 is 0x70 + 7.
constexpr std::uint32_t kF8 = 0x77, kM = 0x4D;
const std::vector<EmittedEvent> kMenuOn{{"*", "overlay://menu", "true"}};
const std::vector<EmittedEvent> kMenuOff{{"*", "overlay://menu", "false"}};

TEST_F(KeyPollTest, APressActsOnceAndAgainAfterARelease) {
    // A key seen for the first time is merely noted and cannot act, so a test needs one look with
    // the keys up before it presses anything.
    EXPECT_TRUE(pass().empty());  // first sighting of every key
    kb.hold({kF8});
    EXPECT_EQ(pass(), kMenuOn);
    EXPECT_TRUE(pass().empty());  // held: no repeat
    kb.hold({kF8}, false);
    EXPECT_TRUE(pass().empty());
    kb.hold({kF8, platform::kVkShift});
    EXPECT_EQ(pass(), kMenuOff);  // Shift does not suppress
}

// A keyboard that counts presses (raw key events) lets a tap that is over before the next look
// act; one that does not can only go by what is held at each look.
TEST_F(KeyPollTest, ATapBetweenTwoLooksActsWhereTheKeyboardCountsPresses) {
    struct Case {
        const char* name;
        bool counting;
        // These are tapped one after the other, so a modifier is already up again when F8 goes
        // down. It still suppresses F8, since both fall between the same two looks.
        std::vector<std::uint32_t> tapped;  // pressed and let go between the two looks
        std::vector<EmittedEvent> expected;
    };
    const std::vector<Case> cases{
        {"a tap of F8", true, {kF8}, kMenuOn},
        {"a tap of F8 with Ctrl", true, {platform::kVkControl, kF8}, {}},
        {"a tap of F8 with Alt", true, {platform::kVkMenu, kF8}, {}},
        {"a tap of a key bound to nothing", true, {0x51}, {}},
        {"a tap unseen without counts", false, {kF8}, {}},
    };
    for (const auto& c : cases) {
        reset_flags();
        OVERLAY_VISIBLE.store(true);
        state = {};
        // With a value in presses the keyboard counts, and without one it has no counts to offer.
        // The choice is made before the first look, which takes the starting counts.
        if (c.counting) kb.presses.emplace();
        else kb.presses.reset();
        pass();
        for (auto vk : c.tapped) kb.tap({vk});
        EXPECT_EQ(pass(), c.expected) << c.name;
        // The count has not moved since the look before, so the same tap is not taken for a new
        // one.
        EXPECT_TRUE(pass().empty()) << c.name << ": a tap acts once";
        t.shell.run_pending();
    }
}

// Counted or not, a press seen held acts once, and again only after a release.
TEST_F(KeyPollTest, APressSeenHeldActsOnceWithOrWithoutCounts) {
    // A counted press that is also still held could be seen twice, once by its count and once by
    // its state. The same sequence must give one action per press in both kinds: on, nothing,
    // nothing, off.
    for (bool counting : {true, false}) {
        reset_flags();
        OVERLAY_VISIBLE.store(true);
        state = {};
        if (counting) kb.presses.emplace();
        else kb.presses.reset();
        pass();
        kb.hold({kF8});
        EXPECT_EQ(pass(), kMenuOn) << counting;
        EXPECT_TRUE(pass().empty()) << counting;
        kb.hold({kF8}, false);
        EXPECT_TRUE(pass().empty()) << counting;
        kb.hold({kF8});
        EXPECT_EQ(pass(), kMenuOff) << counting;
        kb.release_all();
        t.shell.run_pending();
    }
}

TEST_F(KeyPollTest, CtrlOrAltSuppressAPress) {
    pass();
    for (auto modifier : {platform::kVkControl, platform::kVkMenu}) {
        kb.hold({modifier, kF8});
        EXPECT_TRUE(pass().empty());
        kb.release_all();
        // A look with everything up, so that F8 in the next round is a new press and is held back
        // by the modifier alone.
        pass();
    }
    EXPECT_FALSE(OVERLAY_MENU.load());
}

TEST_F(KeyPollTest, AKeyHeldWhileTheGameComesToTheFrontWaitsForTheNextPress) {
    ws.set_foreground(kOther);
    pass();
    kb.hold({kF8});
    // F8 is seen down here, while the other window has the focus. When the game comes to the front
    // the key is therefore held and not pressed, and acts after one release.
    pass();
    ws.set_foreground(kGame);
    EXPECT_TRUE(pass().empty());
    EXPECT_TRUE(pass().empty());
    kb.release_all();
    pass();
    kb.hold({kF8});
    EXPECT_EQ(pass(), kMenuOn);
}

TEST_F(KeyPollTest, RestsWhileTypingInAMode) {
    set_overlay_mode(t.app, OverlayMode::menu, true, true);
    t.shell.run_pending();
    ws.set_foreground(kOther);  // with a mode on, the game need not be in front
    OVERLAY_TYPING.store(true);
    pass();
    // M goes down while the player types and is still down when typing ends. It must not open the
    // big map then, since it was meant as text.
    kb.hold({kM});
    EXPECT_TRUE(pass().empty());
    OVERLAY_TYPING.store(false);
    EXPECT_TRUE(pass().empty());  // the rest emptied the map: M is seen for the first time
    kb.release_all();
    pass();
    kb.hold({kM});
    EXPECT_EQ(pass(), (std::vector<EmittedEvent>{{"*", "overlay://bigmap", "true"}}));
}

TEST_F(KeyPollTest, RestsWhileKeysAreBlind) {
    // Blind keys are registered as shortcuts instead, as the registration table shows. If the poll
    // acted too, one press could run its action twice.
    GAME_ELEVATED.store(true);
    pass();
    kb.hold({kF8});
    pass();
    kb.release_all();
    pass();
    kb.hold({kF8});
    EXPECT_TRUE(pass().empty());
    // Resting leaves no memory of the keys, so they are seen for the first time again once the
    // poll resumes.
    EXPECT_TRUE(state.keys.empty());
}

TEST_F(KeyPollTest, TwoActionsOnOneKeyRunTheFirst) {
    // F8 is now bound to the menu and to opening a card. The menu comes first in the action order,
    // and the card's event is not sent.
    set_hotkeys([](Hotkeys& h) { h.cardOpen = "F8"; });
    pass();
    kb.hold({kF8});
    EXPECT_EQ(pass(), kMenuOn);
}

TEST_F(KeyPollTest, ASavedChangeAppliesOnTheNextPass) {
    pass();
    set_hotkeys([](Hotkeys& h) { h.menu = "Numpad5"; });
    // This look is the first sighting of the new key, 0x60 + 5 = 0x65. Without it, the press below
    // would only be noted.
    pass();
    kb.hold({0x65});
    EXPECT_EQ(pass(), kMenuOn);
}

// The poll as a thread over a desktop that tells its changes: each pass runs on a change, with
// the clock standing still.
class KeyPollLoopTest : public KeyPollTest {
protected:
    // Both fakes are set to report changes before a test starts the thread, so that it waits for
    // them and not for the clock.
    void SetUp() override {
        KeyPollTest::SetUp();
        ws.watchers.tells = true;
        kb.watchers.tells = true;
    }
    // Everything the step led to on the main thread.
    std::vector<EmittedEvent> ran() {
        t.shell.run_pending();
        return t.shell.take_events();
    }
};

TEST_F(KeyPollLoopTest, EachChangeIsSeenAtOnce) {
    testing::PassLoop loop(clock, ws, kb, [this](std::stop_token stop) { poll_single_key_hotkeys(t.app, stop); });
    ASSERT_TRUE(loop.started());
    EXPECT_EQ(kb.watchers.count(), 1u);
    EXPECT_EQ(ws.watchers.count(), 1u);
    const std::vector<EmittedEvent> none;
    const std::vector<EmittedEvent> kBigMapOn{{"*", "overlay://bigmap", "true"}};
    struct Step {
        std::string_view what;
        std::function<void()> change;
        bool counted;  // made through the fakes
        std::vector<EmittedEvent> expect;
    };
    // The steps form one story and depend on their order. An empty name continues the step above
    // it, as two changes cannot be made in one counted step. F8 pressed over the other window must
    // stay silent after the game returns, until it has been let go.
    const Step steps[] = {
        {"a first look", [&] { ws.watchers.wake(); }, false, none},
        {"F8 pressed", [&] { kb.hold({kF8}); }, true, kMenuOn},
        {"F8 still held", [&] { kb.hold({kF8}); }, true, none},
        {"F8 released", [&] { kb.hold({kF8}, false); }, true, none},
        {"F8 pressed again", [&] { kb.hold({kF8}); }, true, kMenuOff},
        {"F8 released, another window in front", [&] { kb.release_all(); }, true, none},
        {"", [&] { ws.set_foreground(kOther); }, true, none},
        {"F8 pressed over the other window", [&] { kb.hold({kF8}); }, true, none},
        {"the game back while F8 is held", [&] { ws.set_foreground(kGame); }, true, none},
        {"F8 released", [&] { kb.release_all(); }, true, none},
        {"Ctrl+F8", [&] { kb.hold({platform::kVkControl, kF8}); }, true, none},
        {"all released, the other window in front", [&] { kb.release_all(); }, true, none},
        {"", [&] { ws.set_foreground(kOther); }, true, none},
        // A mode opened while the other window is in front wakes the poll, which sees F8 up.
        {"the menu opened", [&] { set_overlay_mode(t.app, OverlayMode::menu, true, false); }, false, kMenuOn},
        {"F8 pressed in the menu", [&] { kb.hold({kF8}); }, true, kMenuOff},
        {"F8 released", [&] { kb.release_all(); }, true, none},
        {"the game back", [&] { ws.set_foreground(kGame); }, true, none},
        // A saved change of the hotkeys applies at once.
        {"M bound to the menu", [&] {
             set_hotkeys([](Hotkeys& h) { h.menu = "Numpad5"; h.bigMap = "M"; });
             // Comes after the change, so that the rebuild reads the new bindings. The pass it
             // leads to also sees the new key up, which lets the next press act.
             register_hotkeys(t.app);
         }, false, none},
        {"Numpad5 pressed", [&] { kb.hold({0x65}); }, true, kMenuOn},
        {"M pressed too", [&] { kb.hold({kM}); }, true, kBigMapOn},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // A missed wake fails here and stops the test, before the events are compared.
        ASSERT_TRUE(step.counted ? loop.step(step.change) : loop.step_unseen(step.change));
        EXPECT_EQ(ran(), step.expect);
    }
}

TEST_F(KeyPollTest, WhereTheDesktopTellsNothingItPollsOnTheClock) {
    testing::PassLoop loop(clock, ws, kb, [this](std::stop_token stop) { poll_single_key_hotkeys(t.app, stop); });
    ASSERT_TRUE(loop.started());
    // The fakes tell nothing unless asked to, so the poll has registered with no keyboard watcher
    // and looks once per period.
    EXPECT_EQ(kb.watchers.count(), 0u);
    ASSERT_TRUE(loop.step_unseen([&] { clock.advance(kKeyPollPeriod); }));  // the first sighting
    // Holding the key wakes nobody here. It is seen when the clock has moved on by another period.
    kb.hold({kF8});
    ASSERT_TRUE(loop.step_unseen([&] { clock.advance(kKeyPollPeriod); }));
    t.shell.run_pending();
    EXPECT_EQ(t.shell.take_events(), kMenuOn);
}

}  // namespace
}  // namespace orvane
