/*
 * Drives the overlay's mode switches against a fake window system, keyboard, clock and shell, and
 * checks the flags, events, window calls and focus hand-overs that follow. A switch changes its
 * flag and emits its event at once, but the window work waits for run_pending() and part of the
 * leaving work waits for a delay, so a test switches a mode, takes a turn() and then advances the
 * shell's time. The flags and time stamps are process-wide globals shared with the code under
 * test, so the fixture resets them before and after each test.
 */
#include "overlay/overlay_modes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "kernel/flags.hpp"
#include "support/fake_desktop.hpp"
#include "support/test_app.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::EmittedEvent;
using Strings = std::vector<std::string>;

// An arbitrary window id. It must not be 0, because SAVED_FOREGROUND holds 0 when there is no
// window to go back to.
constexpr std::uint64_t kGame = 500;

// These globals outlive a test. A mode flag left on would make the next test's first switch look
// like a change between two modes instead of an entering one, and a stamp left over would break
// the checks that expect 0.
void reset_flags() {
    for (auto* flag : {&OVERLAY_EDIT, &OVERLAY_BIGMAP, &OVERLAY_MENU, &OVERLAY_TYPING, &OVERLAY_VISIBLE, &LOGGED_IN}) {
        flag->store(false);
    }
    SAVED_FOREGROUND.store(0);
    MODE_ENTERED_MS.store(0);
    MODE_FOCUSED.store(false);
    MODE_LEFT_MS.store(0);
}

class OverlayModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_flags();
        t.app.window_system = &ws;
        t.app.keyboard = &kb;
        t.app.clock = &clock;
        ASSERT_TRUE(t.shell.create_window({.label = "overlay"}));
        overlay = t.shell.native_window("overlay");
        t.shell.show("overlay");  // over the game
        // Set after the show, so that the game is what the first entering switch finds in front
        // and saves.
        ws.set_foreground(kGame);
        // Creating and showing the window were logged too; the tests compare whole call lists, so
        // those must start empty.
        t.shell.calls.clear();
    }
    void TearDown() override { reset_flags(); }

    // One turn of the main loop: what it did to the windows, and the focus hand-overs.
    std::pair<Strings, Strings> turn() {
        t.shell.run_pending();
        // Both logs are emptied as they are read, so each turn reports just the calls made since
        // the last one.
        return {std::exchange(t.shell.calls, {}), ws.take_calls()};
    }

    // The fakes come before `t` because t.app holds pointers to them: members are destroyed in
    // reverse order, so the app goes first.
    testing::FakeWindowSystem ws;
    testing::FakeKeyboard kb;
    ManualClock clock;
    testing::TestApp t;
    std::uint64_t overlay = 0;
};

TEST_F(OverlayModeTest, EnteringAndLeavingHandTheFocusOverAndBack) {
    // The third argument is the new state, the fourth whether leaving gives the focus back. The
    // result tells whether the flag changed.
    EXPECT_TRUE(set_overlay_mode(t.app, OverlayMode::menu, true, true));
    EXPECT_EQ(MODE_ENTERED_MS.load(), clock.unix_ms());
    // Checked before turn(): the event does not wait for the main loop, unlike the window calls.
    EXPECT_EQ(t.shell.take_events(), (std::vector<EmittedEvent>{{"*", "overlay://menu", "true"}}));
    auto [windows, focus] = turn();
    // Click-through is off before the overlay is raised and focused; it holds the keyboard
    // whichever window the window manager gives the focus.
    EXPECT_EQ(windows, (Strings{"accept_focus overlay true", "click_through overlay off", "raise overlay",
                                "keyboard_grab overlay on"}));
    EXPECT_EQ(focus, (Strings{"focus " + std::to_string(overlay)}));
    EXPECT_EQ(SAVED_FOREGROUND.load(), kGame);

    // Moves the clock the stamps are read from, so that the leaving stamp cannot match by still
    // holding the entering time. Delayed work is driven by t.shell.advance() instead.
    clock.advance(2s);
    EXPECT_TRUE(set_overlay_mode(t.app, OverlayMode::menu, false, true));
    EXPECT_EQ(MODE_LEFT_MS.load(), clock.unix_ms());
    std::tie(windows, focus) = turn();
    EXPECT_EQ(windows, (Strings{"accept_focus overlay false", "keyboard_grab overlay off"}));
    EXPECT_EQ(focus, (Strings{"activate " + std::to_string(kGame)}));
    EXPECT_EQ(SAVED_FOREGROUND.load(), 0u);
    // Click-through comes back 300 ms later, and with the pointer through to the game the focus
    // is looked at again.
    t.shell.advance(299ms);
    EXPECT_TRUE(t.shell.calls.empty());
    EXPECT_TRUE(ws.take_calls().empty());
    // 299 ms gave nothing and 1 ms more reaches 300, which pins the delay from both sides.
    t.shell.advance(1ms);
    EXPECT_EQ(t.shell.calls, (Strings{"click_through overlay on"}));
    EXPECT_EQ(ws.take_calls(), (Strings{"confirm " + std::to_string(kGame)}));
}

// Edit is already off after the reset, so switching it off is no edge: the result is false, and
// there is no event, no window call, no delayed check and no leaving stamp.
TEST_F(OverlayModeTest, AValueItAlreadyHasChangesNothing) {
    EXPECT_FALSE(set_overlay_mode(t.app, OverlayMode::edit, false, true));
    EXPECT_TRUE(t.shell.take_events().empty());
    EXPECT_EQ(turn(), (std::pair<Strings, Strings>{}));
    EXPECT_EQ(t.shell.delayed_count(), 0u);
    EXPECT_EQ(MODE_LEFT_MS.load(), 0u);
}

// Edit on enters, menu on and edit off happen with another mode on, and menu off leaves. The first
// gives four window calls and the two in the middle one "click_through overlay off" each, six in
// all, with a single focus call. All four switches still emit their own event.
TEST_F(OverlayModeTest, OnlyTheFirstAndLastOfARunOfModesAreEdges) {
    set_overlay_mode(t.app, OverlayMode::edit, true, true);
    set_overlay_mode(t.app, OverlayMode::menu, true, true);
    set_overlay_mode(t.app, OverlayMode::edit, false, true);
    auto [windows, focus] = turn();
    EXPECT_EQ(windows, (Strings{"accept_focus overlay true", "click_through overlay off", "raise overlay",
                                "keyboard_grab overlay on", "click_through overlay off", "click_through overlay off"}));
    EXPECT_EQ(focus.size(), 1u);
    set_overlay_mode(t.app, OverlayMode::menu, false, true);
    std::tie(windows, focus) = turn();
    EXPECT_EQ(windows, (Strings{"accept_focus overlay false", "keyboard_grab overlay off"}));
    EXPECT_EQ(focus, (Strings{"activate " + std::to_string(kGame)}));
    EXPECT_EQ(t.shell.take_events(), (std::vector<EmittedEvent>{{"*", "overlay://edit", "true"},
                                                                 {"*", "overlay://menu", "true"},
                                                                 {"*", "overlay://edit", "false"},
                                                                 {"*", "overlay://menu", "false"}}));
}

// With the last argument false the saved window is dropped without being activated: the player is
// already in window 777, and a focus call for window 500 would pull them out of it. The 1 s wait
// goes past the 300 ms delay, so the later focus check is covered as well.
TEST_F(OverlayModeTest, LeavingWithoutRestoringClearsTheSavedWindow) {
    set_overlay_mode(t.app, OverlayMode::bigmap, true, true);
    turn();
    ws.set_foreground(777);  // the player switched elsewhere
    set_overlay_mode(t.app, OverlayMode::bigmap, false, false);
    auto [windows, focus] = turn();
    EXPECT_TRUE(focus.empty());
    t.shell.advance(1s);
    EXPECT_TRUE(ws.take_calls().empty());  // nor later
    EXPECT_EQ(SAVED_FOREGROUND.load(), 0u);
    EXPECT_EQ(ws.foreground_window(), 777u);
}

TEST_F(OverlayModeTest, AModeBegunWithinTheDelayKeepsClickThroughOff) {
    set_overlay_mode(t.app, OverlayMode::menu, true, true);
    set_overlay_mode(t.app, OverlayMode::menu, false, true);
    t.shell.advance(100ms);
    set_overlay_mode(t.app, OverlayMode::menu, true, true);
    turn();
    ws.take_calls();
    t.shell.advance(1s);
    EXPECT_TRUE(t.shell.calls.empty());  // the pending checks found a mode on
    EXPECT_TRUE(ws.take_calls().empty());  // the focus stays with the overlay
    // Nothing is left waiting, so the quiet second above means that the checks ran and did
    // nothing, not that they are still to come.
    EXPECT_EQ(t.shell.delayed_count(), 0u);
}

// Concurrent switches of different modes: exactly one of them enters. Without the serialisation,
// both could see "no mode before, a mode after" and both would run the entering steps: the second
// one would save the overlay itself as the window to give the focus back to. The waits spin so
// that both switches start together, and yield so that on a machine with fewer free cores than
// threads a waiting thread does not hold a core the others need for its whole time slice.
TEST_F(OverlayModeTest, ConcurrentSwitchesOfDifferentModesEnterOnce) {
    constexpr int kRounds = 5000;
    // Starts below round 0, so both workers wait until the main thread opens the first round.
    std::atomic<int> round{-1};
    std::atomic<int> done{0};
    auto worker = [&](OverlayMode mode) {
        for (int r = 0; r < kRounds; ++r) {
            while (round.load(std::memory_order_acquire) < r) {
                std::this_thread::yield();
            }
            set_overlay_mode(t.app, mode, true, true);
            done.fetch_add(1, std::memory_order_acq_rel);
        }
    };
    // Declared after the counters the workers use by reference, so the threads are joined before
    // those counters are destroyed.
    std::jthread edit(worker, OverlayMode::edit);
    std::jthread menu(worker, OverlayMode::menu);
    int entering = 0;
    for (int r = 0; r < kRounds; ++r) {
        round.store(r, std::memory_order_release);
        // `done` is never reset: each round adds two, so round 0 waits for 2 and round 1 for 4.
        // Once it is reached both switches have returned and their window work is queued for
        // turn().
        while (done.load(std::memory_order_acquire) < 2 * (r + 1)) {
            std::this_thread::yield();
        }
        auto [windows, focus] = turn();
        // This call is made once per entering, so counting it counts the enterings. A round where
        // both switches entered would add 2.
        entering += static_cast<int>(std::count(windows.begin(), windows.end(), "accept_focus overlay true"));
        // Both modes go off again, so that the next round starts with none on and has an edge to
        // race for.
        set_overlay_mode(t.app, OverlayMode::edit, false, true);
        set_overlay_mode(t.app, OverlayMode::menu, false, true);
        turn();
    }
    EXPECT_EQ(entering, kRounds);
    EXPECT_EQ(SAVED_FOREGROUND.load(), 0u);
}

// The second app has no overlay window and no keyboard but shares the fixture's window system,
// where the game is in front. The game is still saved, activated and confirmed; what falls away is
// the shell's window calls and the focus call for the overlay.
TEST_F(OverlayModeTest, WithoutAnOverlayTheFlagsEventsAndFocusRestoreStillWork) {
    testing::TestApp bare;
    bare.app.window_system = &ws;
    bare.app.clock = &clock;
    set_overlay_mode(bare.app, OverlayMode::menu, true, true);
    bare.shell.run_pending();
    EXPECT_EQ(SAVED_FOREGROUND.load(), kGame);
    set_overlay_mode(bare.app, OverlayMode::menu, false, true);
    bare.shell.run_pending();
    bare.shell.advance(1s);
    EXPECT_TRUE(bare.shell.calls.empty());
    EXPECT_EQ(ws.take_calls(), (Strings{"activate " + std::to_string(kGame), "confirm " + std::to_string(kGame)}));
    EXPECT_EQ(bare.shell.take_events(), (std::vector<EmittedEvent>{{"*", "overlay://menu", "true"},
                                                                    {"*", "overlay://menu", "false"}}));
}

TEST_F(OverlayModeTest, EscapeIsRegisteredWhileTheOverlayIsShownWithAModeOn) {
    auto escape = *platform::parse_shortcut("Escape");
    struct Step {
        bool visible;
        bool menu;
        bool registered;
    };
    const Step steps[] = {
        {false, true, false},  // a mode with the overlay hidden
        {true, true, true},    {true, true, true},  // nothing to do the second time
        {true, false, false},  {false, false, false},
    };
    // The steps share one keyboard, so each starts from the registration the step before it left.
    // The flags are stored directly, so that sync_escape_shortcut() alone decides what is
    // registered.
    for (const auto& step : steps) {
        OVERLAY_VISIBLE.store(step.visible);
        OVERLAY_MENU.store(step.menu);
        sync_escape_shortcut(t.app);
        EXPECT_EQ(kb.is_registered(escape), step.registered) << step.visible << step.menu;
    }
}

TEST_F(OverlayModeTest, EscapeSyncFromAnotherThreadRunsOnTheMainThread) {
    OVERLAY_VISIBLE.store(true);
    OVERLAY_MENU.store(true);
    // The temporary thread is joined at once, so the sync has returned before the next check: an
    // empty list means the registration was queued, not that it was still on its way.
    std::jthread([&] { sync_escape_shortcut(t.app); }).join();
    EXPECT_TRUE(kb.registered.empty());
    t.shell.run_pending();
    EXPECT_EQ(kb.registered.size(), 1u);
}

// A refused shortcut costs just the shortcut: the mode stays on and the refusal leaves a single
// warning in the log.
TEST_F(OverlayModeTest, ARefusedEscapeIsLoggedAndChangesNothing) {
    testing::TargetLogCapture log;
    kb.refused.push_back(*platform::parse_shortcut("Escape"));
    OVERLAY_VISIBLE.store(true);
    set_overlay_mode(t.app, OverlayMode::menu, true, true);
    sync_escape_shortcut(t.app);
    EXPECT_TRUE(OVERLAY_MENU.load());
    EXPECT_EQ(log.lines(), (Strings{"[orvane_lib][WARN] escape hotkey: held by another program"}));
}

// Signed out, the request is dropped before the flag or the event. Signed in, the same call also
// brings Escape in line with the mode, with no run_pending() between, since this is the main
// thread; leaving the mode takes Escape back.
TEST_F(OverlayModeTest, EditModeNeedsASession) {
    OVERLAY_VISIBLE.store(true);
    set_edit_mode(t.app, true);
    EXPECT_FALSE(OVERLAY_EDIT.load());
    EXPECT_TRUE(t.shell.take_events().empty());
    LOGGED_IN.store(true);
    set_edit_mode(t.app, true);
    EXPECT_TRUE(OVERLAY_EDIT.load());
    EXPECT_EQ(kb.registered, (std::vector{*platform::parse_shortcut("Escape")}));
    set_edit_mode(t.app, false);
    EXPECT_TRUE(kb.registered.empty());
}

}  // namespace
}  // namespace orvane
