/*
 * Checks how the overlay window follows the game, by running the watch against a fake window
 * system, keyboard, shell and hand-moved clock. Recognition of the game and naming of its window
 * mode are pure functions, tried on tables. The other tests set the desktop up, call pass() for
 * one look by the watch and one turn of the main loop, then compare the shell's calls, the emitted
 * events and the global flags. What the watch remembers between looks sits in the fixture's state,
 * while the flags and the game window record are process-wide and have to be reset around a test.
 * The loop fixture runs the same watch as a thread that wakes on desktop changes.
 */
#include "overlay/game_watch.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "kernel/flags.hpp"
#include "overlay/overlay_modes.hpp"
#include "support/fake_desktop.hpp"
#include "support/pass_loop.hpp"
#include "support/test_app.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using platform::Elevation;
using platform::ScreenRect;
using testing::EmittedEvent;
using Strings = std::vector<std::string>;

// A window is tied to its process by the pid, so windows and processes use separate numbers.
// Neither may be 0: window 0 and pid 0 are refused as the game.
constexpr std::uint64_t kGame = 500;
constexpr std::uint64_t kOther = 600;
constexpr std::uint32_t kGamePid = 42;
constexpr std::uint32_t kOtherPid = 43;
// Rectangles hold left, top, right and bottom edges, not sizes: this client area is 800 wide and
// 600 high.
constexpr ScreenRect kGameClient{100, 130, 900, 730};
constexpr ScreenRect kMonitor{0, 0, 1920, 1080};

TEST(GameRecognition, ByExecutableName) {
    // Both kinds of slash end a directory, and the rest is compared without regard to case:
    // "D:\x\thEisLe.EXE" gives "thEisLe", which matches. A bare name without an extension matches
    // too, but a longer one such as "TheIsle2" does not.
    const std::pair<std::string_view, bool> cases[] = {
        {"/games/TheIsle/TheIsleClient-Win64-Shipping.exe", true},
        {"C:\\Games\\The Isle\\TheIsleClient-Win64-Shipping.exe", true},
        {"D:\\x\\thEisLe.EXE", true},
        {"/opt/theisle", true},
        {"TheIsle.Exe", false},  // only ".exe" and ".EXE" are removed
        {"TheIsle.exe.bak", false},
        {"TheIsle2.exe", false},
        {".exe", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    for (auto [path, game] : cases) EXPECT_EQ(is_game_exe(path), game) << path;
}

TEST(GameRecognition, ByWindowClassAndTitle) {
    // The class has to match exactly, case included. The title may differ in case and go on after
    // the name, but "Theisle" without the space is refused.
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"UnrealWindow", "The Isle", true},
        {"UnrealWindow", "THE ISLE  (64-bit, DX12)", true},
        {"UnrealWindow", "Theisle", false},
        {"unrealwindow", "The Isle", false},
        {"UnrealWindow2", "The Isle", false},
    };
    for (const auto& [cls, title, game] : cases) {
        EXPECT_EQ(is_game_window({cls, title}), game) << cls << " / " << title;
    }
}

TEST(GameRecognition, WindowModes) {
    using platform::WindowLayout;
    // Without the flag in the middle, a window is fullscreen when it reaches or passes all four
    // monitor edges. One pixel short on one side, as with left 1 or bottom 1079, makes it
    // borderless. With the flag set the answer is "windowed", even for a window as large as the
    // monitor.
    const std::pair<std::optional<WindowLayout>, std::string> cases[] = {
        {WindowLayout{kMonitor, false, kMonitor}, "fullscreen"},
        {WindowLayout{{-5, -5, 1925, 1085}, false, kMonitor}, "fullscreen"},
        {WindowLayout{{1, 0, 1920, 1080}, false, kMonitor}, "borderless-window"},
        {WindowLayout{{0, 0, 1920, 1079}, false, kMonitor}, "borderless-window"},
        {WindowLayout{kMonitor, true, kMonitor}, "windowed"},
        {WindowLayout{{10, 10, 200, 200}, true, kMonitor}, "windowed"},
        {std::nullopt, "unknown"},
    };
    for (const auto& [layout, mode] : cases) EXPECT_EQ(window_mode(layout), mode);
}

// The flags are globals that outlive a test, so what one test leaves set would change the next.
// Both SetUp and TearDown call this.
void reset_flags() {
    for (auto* flag : {&OVERLAY_EDIT, &OVERLAY_BIGMAP, &OVERLAY_MENU, &OVERLAY_TYPING, &OVERLAY_VISIBLE, &LOGGED_IN,
                       &GAME_ELEVATED, &SHOW_WITHOUT_GAME, &ELEVATED_NOTICE_DISMISSED}) {
        flag->store(false);
    }
    // Zero means none for these: no window to return the focus to, and no time at which a mode was
    // entered or left.
    SAVED_FOREGROUND.store(0);
    MODE_ENTERED_MS.store(0);
    MODE_FOCUSED.store(false);
    MODE_LEFT_MS.store(0);
}

// A signed-in player, a game window, an unrelated window and a monitor, with nothing in front yet.
// A test picks the foreground window itself, then calls pass().
class GameWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_flags();
        // Pinned so that the elevation checks and the logged launcherElevated=false do not depend
        // on how the tests are run. TearDown lifts it again.
        override_launcher_elevated(false);
        game_window_info().set(GameWindowInfo{});
        t.app.window_system = &ws;
        t.app.keyboard = &kb;
        t.app.clock = &clock;
        // A fatal failure here keeps the test body from running, so no test goes on without its
        // overlay window.
        ASSERT_TRUE(t.shell.create_window({.label = "overlay"}));
        overlay = t.shell.native_window("overlay");
        // The frame lies around the client area, one pixel wider at the sides and 30 higher at the
        // top. The overlay must follow the client area, so a mix-up of the two shows in the
        // geometry.
        ws.windows[kGame] = {kGamePid,
                             {"UnrealWindow", "The Isle"},
                             kGameClient,
                             platform::WindowLayout{{99, 100, 901, 731}, true, kMonitor}};
        ws.processes[kGamePid] = {"/games/TheIsle/TheIsleClient-Win64-Shipping.exe", Elevation::no};
        ws.windows[kOther] = {kOtherPid, {"XTerm", "xterm"}, ScreenRect{0, 0, 400, 300}, std::nullopt};
        ws.processes[kOtherPid] = {"/usr/bin/xterm", Elevation::no};
        ws.monitor = kMonitor;
        LOGGED_IN.store(true);
        // Creating the window may have left calls in the shell's list. They are dropped so that
        // the first pass() reports its own work alone.
        t.shell.calls.clear();
    }
    void TearDown() override {
        reset_flags();
        override_launcher_elevated(std::nullopt);
    }

    // One pass, then one turn of the main loop; what it did to the overlay window.
    Strings pass() {
        // The pass comes first and the main loop second, because window work that the pass hands
        // to the main thread shows up in the calls after run_pending().
        watch_pass(t.app, state);
        t.shell.run_pending();
        ws.take_calls();
        Strings calls;
        // The exchange empties the shell's list, so a later pass() starts from nothing. Events are
        // not touched here: they pile up over several passes until a test takes them.
        for (auto& c : std::exchange(t.shell.calls, {})) {
            if (c.starts_with("geometry") || c.starts_with("show") || c.starts_with("hide")) calls.push_back(c);
        }
        return calls;
    }
    std::vector<EmittedEvent> events_named(std::string_view name) {
        std::vector<EmittedEvent> out;
        // Taking the events drains them all, and those with another name are lost. A second query
        // therefore sees just what came after the first, and two names cannot be asked about for
        // the same stretch.
        for (auto& e : t.shell.take_events()) {
            if (e.event == name) out.push_back(e);
        }
        return out;
    }

    // These stand before t because its app holds pointers to them. Members are destroyed in
    // reverse order, so the app goes before the fakes it points to.
    testing::FakeWindowSystem ws;
    testing::FakeKeyboard kb;
    ManualClock clock;
    testing::TestApp t;
    // Carried from one pass to the next within a test. GoogleTest builds a new fixture for each
    // test, so it starts fresh there.
    GameWatchState state;
    std::uint64_t overlay = 0;
};

// The lists are compared in order, so the overlay has to be placed before it is shown.
const Strings kShowOverGame{"geometry overlay 100 130 900 730", "show overlay"};
const Strings kHide{"hide overlay"};

TEST_F(GameWatchTest, KeepsTheOverlayOverTheGamesClientArea) {
    ws.set_foreground(kGame);
    EXPECT_EQ(pass(), kShowOverGame);
    EXPECT_TRUE(OVERLAY_VISIBLE.load());
    EXPECT_EQ(events_named("overlay://visible"), (std::vector<EmittedEvent>{{"*", "overlay://visible", "true"}}));
    EXPECT_EQ(kb.unregister_all_calls, 1);  // the shortcuts follow the visibility
    // An unchanged game window moves nothing.
    EXPECT_TRUE(pass().empty());
    // A move or resize is followed on the next pass.
    ws.windows[kGame].client = ScreenRect{300, 200, 1500, 900};
    EXPECT_EQ(pass(), (Strings{"geometry overlay 300 200 1500 900", "show overlay"}));
    // A move repeats the show call, but the overlay was visible already, so no second event goes
    // out.
    EXPECT_TRUE(events_named("overlay://visible").empty());
}

TEST_F(GameWatchTest, HidesWhenAnotherWindowComesToTheFrontUnlessKept) {
    ws.set_foreground(kGame);
    pass();
    // Drops the event of the first showing, so that the check after the switch sees the hiding
    // alone.
    t.shell.take_events();
    ws.set_foreground(kOther);
    EXPECT_EQ(pass(), kHide);
    EXPECT_FALSE(OVERLAY_VISIBLE.load());
    EXPECT_EQ(events_named("overlay://visible"), (std::vector<EmittedEvent>{{"*", "overlay://visible", "false"}}));

    // With this flag, losing the game is no reason to hide. The overlay is first put back over the
    // game, since what is tested is that it then keeps that place and is not moved to cover the
    // monitor.
    SHOW_WITHOUT_GAME.store(true);
    ws.set_foreground(kGame);
    pass();
    ws.set_foreground(kOther);
    EXPECT_TRUE(pass().empty());  // stays where it was
    EXPECT_TRUE(OVERLAY_VISIBLE.load());
}

TEST_F(GameWatchTest, WithoutTheGameItCoversTheMonitorWhenSetToShowAnyway) {
    // Here the overlay has never been shown, so it has no earlier place to keep and takes the
    // whole monitor. While no monitor is known, the pass makes no call at all, and a hidden
    // overlay is not hidden again.
    SHOW_WITHOUT_GAME.store(true);
    ws.set_foreground(kOther);
    ws.monitor.reset();
    EXPECT_TRUE(pass().empty());  // no monitor known: hidden, tried again
    ws.monitor = kMonitor;
    EXPECT_EQ(pass(), (Strings{"geometry overlay 0 0 1920 1080", "show overlay"}));
}

TEST_F(GameWatchTest, SignedOutHidesAndEndsBigMapAndMenu) {
    ws.set_foreground(kGame);
    pass();
    // Big map and edit are both on when the player signs out, which shows that the pass treats
    // them differently: the first is ended, the second survives the hiding.
    set_overlay_mode(t.app, OverlayMode::bigmap, true, true);
    set_overlay_mode(t.app, OverlayMode::edit, true, true);
    LOGGED_IN.store(false);
    EXPECT_EQ(pass(), kHide);
    EXPECT_FALSE(OVERLAY_BIGMAP.load());
    EXPECT_TRUE(OVERLAY_EDIT.load());  // hiding does not end edit mode
    // Edit mode is still on, yet it does not bring the overlay back while the player is signed
    // out.
    EXPECT_TRUE(pass().empty());
}

TEST_F(GameWatchTest, AModeLeftOpenElsewhereEndsWithoutFocusOrFlash) {
    ws.set_foreground(kGame);
    pass();
    set_overlay_mode(t.app, OverlayMode::menu, true, true);
    pass();  // the overlay holds the focus now: nothing ends
    EXPECT_TRUE(OVERLAY_MENU.load());
    ws.set_foreground(kOther);
    // The menu is 400 ms old at this pass and stays. At the next it is 600 ms old and ends, so the
    // least age for ending a mode without the focus lies between the two.
    clock.advance(400ms);
    EXPECT_TRUE(pass().empty());  // too young to end; the mode keeps the overlay up
    EXPECT_TRUE(OVERLAY_MENU.load());
    clock.advance(200ms);
    EXPECT_EQ(pass(), kHide);  // ended and hidden in the same pass
    EXPECT_FALSE(OVERLAY_MENU.load());
    // The saved window is forgotten, not brought forward: giving the focus back to the game here
    // would pull the player out of the window they just chose.
    EXPECT_EQ(SAVED_FOREGROUND.load(), 0u);
    EXPECT_EQ(ws.foreground_window(), kOther);  // the focus stays where the player put it
    // No grace after an automatic exit: the overlay does not come back over the monitor.
    for (int i = 0; i < 4; ++i) {
        clock.advance(100ms);
        EXPECT_TRUE(pass().empty()) << i;
    }
}

TEST_F(GameWatchTest, AModeBegunWhileTheOverlayIsHiddenTakesTheFocusOnceShownAndLastsFromThen) {
    ws.set_foreground(kOther);
    EXPECT_TRUE(pass().empty());  // hidden: the game is not in front
    // The flag is set at once although the overlay is hidden. Showing it and giving it the focus
    // is left to the next pass, since an open mode keeps the overlay up even without the game.
    set_overlay_mode(t.app, OverlayMode::edit, true, true);
    const std::uint64_t entered = MODE_ENTERED_MS.load();
    EXPECT_EQ(entered, clock.unix_ms());
    t.shell.run_pending();
    // A window that is not mapped cannot take the focus: nothing asks for it yet.
    EXPECT_EQ(ws.foreground_window(), kOther);
    clock.advance(600ms);  // a busy machine: the watch's pass comes late
    // The game is not in front, so the overlay opened for the mode covers the monitor. At 600 ms
    // since entry the mode would already be old enough to end, had its age for this purpose not
    // started with the showing.
    EXPECT_EQ(pass(), (Strings{"geometry overlay 0 0 1920 1080", "show overlay"}));
    EXPECT_TRUE(OVERLAY_EDIT.load());  // not ended for a focus it never had
    EXPECT_EQ(ws.foreground_window(), overlay);
    EXPECT_EQ(MODE_ENTERED_MS.load(), entered) << "the run of modes began when the mode was entered";
    // By now the mode is well past the least age, but the overlay has the focus, and that alone
    // keeps it open.
    clock.advance(600ms);
    EXPECT_TRUE(pass().empty());
    EXPECT_TRUE(OVERLAY_EDIT.load());
    // The player switches away: the mode ends as always.
    ws.set_foreground(kOther);
    // A short wait is enough this time: the overlay has been up for 700 ms, so the mode ends on
    // the first pass that finds the focus elsewhere.
    clock.advance(100ms);
    EXPECT_EQ(pass(), kHide);
    EXPECT_FALSE(OVERLAY_EDIT.load());
}

TEST_F(GameWatchTest, TheLastModeEndingAwayFromTheGameKeepsTheOverlayForTheGrace) {
    ws.set_foreground(kGame);
    pass();
    set_overlay_mode(t.app, OverlayMode::menu, true, true);
    pass();
    ws.set_foreground(kOther);
    clock.advance(100ms);
    // The mode is ended by a call here, not by the watch, and that starts the grace. The passes
    // that follow come 50, 250 and 350 ms later; the grace lasts 300 ms, so the third one hides.
    set_overlay_mode(t.app, OverlayMode::menu, false, false);
    clock.advance(50ms);
    EXPECT_TRUE(pass().empty());
    clock.advance(200ms);
    EXPECT_TRUE(pass().empty());
    clock.advance(100ms);
    EXPECT_EQ(pass(), kHide);
}

TEST_F(GameWatchTest, RecordsTheGameOnceAndTheOthers) {
    // The capture has to exist before the first pass, or the first detection line would be missed.
    testing::TargetLogCapture log;
    ws.set_foreground(kGame);
    pass();
    auto info = game_window_info().get();
    // The record keeps the file name without its directories.
    EXPECT_EQ(info.game_executable, "TheIsleClient-Win64-Shipping.exe");
    EXPECT_EQ(info.game_elevated, Elevation::no);
    EXPECT_EQ(info.window_mode, "windowed");
    EXPECT_EQ(info.last_seen, clock.unix_ms());

    // A process without an image stands for one that cannot be opened. The reason is then recorded
    // in place of a name.
    ws.processes[kOtherPid].image.reset();
    ws.set_foreground(kOther);
    pass();
    ws.set_foreground(kGame);
    pass();
    // The other window comes to the front before the next pass, so the new layout goes unnoticed
    // until the game is in front again.
    ws.windows[kGame].layout = platform::WindowLayout{kMonitor, false, kMonitor};
    ws.set_foreground(kOther);
    pass();
    info = game_window_info().get();
    EXPECT_EQ(info.other_executable, std::nullopt);
    EXPECT_EQ(info.other_reason, "cannot_open_process");
    // The image can be read from now on. Going through the game first makes the other window a new
    // arrival in front, and its record is replaced.
    ws.processes[kOtherPid].image = "/usr/bin/xterm";
    ws.set_foreground(kGame);
    pass();
    ws.set_foreground(kOther);
    pass();
    info = game_window_info().get();
    EXPECT_EQ(info.other_executable, "xterm");
    EXPECT_EQ(info.other_reason, "not_game");
    // The game's own part of the record stays as last seen while another window is in front.
    EXPECT_EQ(info.window_mode, "fullscreen");
    // The game came to the front three times but is logged twice: the second time nothing about it
    // had changed, and the third time its mode had become fullscreen.
    EXPECT_EQ(log.lines(),
              (Strings{"[orvane_lib::overlay][INFO] game window detected: TheIsleClient-Win64-Shipping.exe "
                       "elevated=Some(false) mode=windowed launcherElevated=false",
                       "[orvane_lib::overlay][INFO] game window detected: TheIsleClient-Win64-Shipping.exe "
                       "elevated=Some(false) mode=fullscreen launcherElevated=false"}));
}

TEST_F(GameWatchTest, AGameThatCannotBeOpenedCountsAsElevated) {
    testing::TargetLogCapture log;
    // With no image to go by, the window is still recognised by class and title. The class then
    // stands in for the executable name, and the elevation is recorded as unknown even though the
    // fake process says no.
    ws.processes[kGamePid].image.reset();
    ws.set_foreground(kGame);
    pass();
    auto info = game_window_info().get();
    EXPECT_EQ(info.game_executable, "UnrealWindow");
    EXPECT_EQ(info.game_elevated, Elevation::unknown);
    EXPECT_TRUE(GAME_ELEVATED.load());
    EXPECT_EQ(events_named("game://elevated"), (std::vector<EmittedEvent>{{"*", "game://elevated", "true"}}));
    EXPECT_EQ(log.lines(),
              (Strings{"[orvane_lib::overlay][INFO] game window detected: UnrealWindow elevated=None mode=windowed "
                       "launcherElevated=false",
                       "[orvane_lib::overlay][WARN] game runs elevated but launcher does not; single-key hotkeys "
                       "use RegisterHotKey"}));
    // Blind keys: every hotkey of the shown overlay is registered system-wide.
    EXPECT_EQ(kb.registered.size(), 8u);
}

TEST_F(GameWatchTest, TheElevationEdgeRisesOnceAndFalls) {
    ws.processes[kGamePid].elevation = Elevation::yes;
    ws.set_foreground(kOther);
    pass();
    // The menu is switched on while the overlay is still hidden, so that the pass which finds the
    // elevated game also has a mode to end.
    set_overlay_mode(t.app, OverlayMode::menu, true, true);
    ws.set_foreground(kGame);
    pass();
    EXPECT_EQ(events_named("game://elevated"), (std::vector<EmittedEvent>{{"*", "game://elevated", "true"}}));
    EXPECT_FALSE(OVERLAY_MENU.load());  // the overlay was not shown: menu mode ends at the edge
    // Leaving the game and coming back with the same elevation is no edge: the flag keeps its
    // value in between and no event is sent.
    ws.set_foreground(kOther);
    pass();
    ws.set_foreground(kGame);
    pass();
    EXPECT_TRUE(events_named("game://elevated").empty());
    // The test again goes away and back after the change, so that the game is looked at anew. This
    // time the value differs, and the fall is told once.
    ws.processes[kGamePid].elevation = Elevation::no;
    ws.set_foreground(kOther);
    pass();
    ws.set_foreground(kGame);
    pass();
    EXPECT_FALSE(GAME_ELEVATED.load());
    EXPECT_EQ(events_named("game://elevated"), (std::vector<EmittedEvent>{{"*", "game://elevated", "false"}}));
}

TEST_F(GameWatchTest, OwnWindowsAndUnknownProcessesAreNeverTheGame) {
    // Class and title still say it is the game, so the pid alone rules the window out. The same
    // holds for pid 0 below, and putting the game's pid back makes it the game again.
    ws.windows[kGame].pid = static_cast<std::uint32_t>(::getpid());
    EXPECT_FALSE(window_is_game(t.app, kGame));
    ws.windows[kGame].pid = 0;
    EXPECT_FALSE(window_is_game(t.app, kGame));
    ws.windows[kGame].pid = kGamePid;
    EXPECT_TRUE(window_is_game(t.app, kGame));
    EXPECT_FALSE(window_is_game(t.app, 0));
    ws.set_foreground(kGame);
    EXPECT_EQ(foreground_game_window(t.app), kGameClient);
    // Left and right are both 10, so the client area has no width. The window is still the game,
    // but there is nothing to lay the overlay over.
    ws.windows[kGame].client = ScreenRect{10, 10, 10, 300};
    EXPECT_EQ(foreground_game_window(t.app), std::nullopt);
}

TEST_F(GameWatchTest, WithoutAnOverlayWindowTheProbeStillRuns) {
    // There is nothing to place or show, yet the game is still recorded. The visible flag must
    // stay false, because nothing became visible.
    t.shell.destroy_window("overlay");
    ws.set_foreground(kGame);
    EXPECT_TRUE(pass().empty());
    EXPECT_EQ(game_window_info().get().game_executable, "TheIsleClient-Win64-Shipping.exe");
    EXPECT_FALSE(OVERLAY_VISIBLE.load());
}

// The watch as a thread over a desktop that tells its changes: each pass runs on a change, with
// the clock standing still.
class GameWatchLoopTest : public GameWatchTest {
protected:
    // The base sets the desktop up first. Both settings are made before a test starts its thread,
    // so the watch finds a desktop that reports changes and the game already in front.
    void SetUp() override {
        GameWatchTest::SetUp();
        ws.watchers.tells = true;
        ws.set_foreground(kGame);
    }
    // What the step led to on the main thread, as pass() reports it.
    Strings ran() {
        // No watch_pass() here, since the watch's own thread has already run it. The test's thread
        // plays the main thread and does the work left for it.
        t.shell.run_pending();
        Strings calls;
        for (auto& c : std::exchange(t.shell.calls, {})) {
            if (c.starts_with("geometry") || c.starts_with("show") || c.starts_with("hide")) calls.push_back(c);
        }
        return calls;
    }
};

TEST_F(GameWatchLoopTest, EachChangeIsFollowedAtOnce) {
    testing::PassLoop loop(clock, ws, kb, [this](std::stop_token stop) { watch_game_window(t.app, stop); });
    ASSERT_TRUE(loop.started());
    // The watch has registered for window changes by now; otherwise the first step would wake
    // nobody.
    EXPECT_EQ(ws.watchers.count(), 1u);
    const Strings kShowMoved{"geometry overlay 300 200 1500 900", "show overlay"};
    struct Step {
        std::string_view what;
        std::function<void()> change;
        bool counted;  // made through the fakes
        Strings expect;
    };
    // The steps build on one another: after the move, each return to the game shows the overlay at
    // the new place. Storing a flag wakes no one by itself, so the sign-in steps also call
    // flags_changed().
    const Step steps[] = {
        {"a first look", [&] { ws.watchers.wake(); }, false, kShowOverGame},
        {"nothing changed", [&] { ws.watchers.wake(); }, false, {}},
        {"the game moved and resized", [&] { ws.set_client(kGame, ScreenRect{300, 200, 1500, 900}); }, true, kShowMoved},
        {"another window in front", [&] { ws.set_foreground(kOther); }, true, kHide},
        {"the game back in front", [&] { ws.set_foreground(kGame); }, true, kShowMoved},
        {"signed out", [&] { LOGGED_IN.store(false); flags_changed(); }, false, kHide},
        {"signed in", [&] { LOGGED_IN.store(true); flags_changed(); }, false, kShowMoved},
        {"the game gone", [&] { ws.set_client(kGame, std::nullopt); }, true, kHide},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Changes made through the fakes go through step(), bare wakes and flag changes through
        // step_unseen(). A failure stops the test, as the later steps would start from the wrong
        // state.
        ASSERT_TRUE(step.counted ? loop.step(step.change) : loop.step_unseen(step.change));
        EXPECT_EQ(ran(), step.expect);
    }
}

TEST_F(GameWatchTest, FollowsTheClockWhileAModeOrItsGraceCanEndByTimeAlone) {
    // A mode or its grace can end with no change on the desktop to wake the watch, so for that
    // time it must look by the clock as well. The limit is inclusive: 300 ms after leaving it
    // still follows, at 301 ms it no longer does.
    const struct {
        std::string_view what;
        bool menu;
        std::optional<std::chrono::milliseconds> left_ago;
        bool follows;
    } cases[] = {
        {"no mode ever", false, std::nullopt, false},
        {"the menu on", true, std::nullopt, true},
        {"the last mode left 200 ms ago", false, 200ms, true},
        {"left 300 ms ago", false, 300ms, true},
        {"left 301 ms ago", false, 301ms, false},
        {"left long ago", false, 10s, false},
    };
    for (const auto& c : cases) {
        OVERLAY_MENU.store(c.menu);
        // The subtraction is unsigned, so the clock has to stand later than the longest case, 10
        // seconds, or the time would wrap round. Zero means that no mode was ever left.
        MODE_LEFT_MS.store(c.left_ago ? clock.unix_ms() - static_cast<std::uint64_t>(c.left_ago->count()) : 0);
        EXPECT_EQ(watch_follows_clock(t.app), c.follows) << c.what;
    }
}

}  // namespace
}  // namespace orvane
