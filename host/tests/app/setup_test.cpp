/*
 * Runs the app's setup with steps that only record their names and checks their order, the windows
 * asked for and the effect on the flags and the autostart entry. RecordedSetup fills a SetupSteps
 * registry, setup() runs it against a TestApp, and the tests compare the recorded names and the
 * shell's calls with the expected lists. The crash-report and show-without-game flags are global
 * to the process, so the fixture resets both before each test. One test compares the real
 * features' step names in stage order without calling setup(), and another drives sync_autostart()
 * alone through a table of cases.
 */
#include "app/setup.hpp"

#include <gtest/gtest.h>

#include "kernel/flags.hpp"
#include "live/feed.hpp"
#include "overlay/overlay_runtime.hpp"
#include "report/report_runtime.hpp"
#include "voice/start.hpp"
#include "support/test_app.hpp"

namespace orvane {
namespace {

using testing::EmittedEvent;
using testing::TestApp;

// Every step records its name, so a test sees the order of the steps. Live and voice are their
// features' own steps over recording starts: those steps hand the channel and the handle on.
struct RecordedSetup {
    std::vector<std::string> steps;
    SetupSteps registry;
    RecordedSetup() {
        // The returned step copies the name, because the registry keeps it after rec has returned.
        // It also holds this, as the other steps do, so a RecordedSetup must stay where it was
        // built for as long as its registry is used.
        auto rec = [this](std::string name) { return [this, name](App&) { steps.push_back(name); }; };
        // Registered first, as the features register in their order: the stage puts them last.
        registry.add(SetupStage::shown, "token rotation", rec("token rotation"));
        registry.add(SetupStage::shown, "session refresh", rec("session refresh"));
        register_live_setup(registry, [this](App& app, std::shared_ptr<LiveChannel> live) {
            // The step runs with its own channel in hand while the app's cell is still empty;
            // RunsItsStepsInOrder then finds the cell set once setup() has returned.
            EXPECT_FALSE(app.parts.get<LiveState>().channel.is_set()) << "the task gets its end before the cell is filled";
            EXPECT_FALSE(live->borrow().first.has_value());
            steps.push_back("live feed");
        });
        register_voice_setup(registry, [this](App&) -> std::shared_ptr<VoiceHandle> {
            steps.push_back("voice");
            // No handle is handed on, so every test here also covers a setup that goes on without
            // voice.
            return nullptr;
        });
        registry.add(SetupStage::overlay_window, "style overlay", rec("style overlay"));
        registry.add(SetupStage::windows, "style main", rec("style main"));
        registry.add(SetupStage::windows, "game watch", rec("game watch"));
        registry.add(SetupStage::windows, "hotkeys", rec("hotkeys"));
        registry.add(SetupStage::windows, "hotkey poll", [this](App&) {
            // The fixture stores true before each test. With crashReports false in the settings,
            // this holds only as long as setup has not yet applied the setting.
            EXPECT_TRUE(CRASH_REPORTS_ENABLED.load()) << "the gate takes the setting only after the poll starts";
            steps.push_back("hotkey poll");
        });
        registry.add(SetupStage::report_probes, "os probe", rec("os probe"));
        registry.add(SetupStage::reporting, "report flush", [this](App&) {
            // Recorded instead of checked here, because the expected value depends on the settings
            // of the test.
            gate_at_flush = CRASH_REPORTS_ENABLED.load();
            steps.push_back("report flush");
        });
        registry.add(SetupStage::reporting, "crash watcher", rec("crash watcher"));
        registry.add(SetupStage::ready, "tray", rec("tray"));
    }
    // Starts as true, so a test that expects false also fails when the flush step never ran.
    bool gate_at_flush = true;
};

// The sleep returns at once, so waits that setup makes through it cost the tests no time.
SetupOptions options(bool minimized = false, bool profile = false) {
    return {.minimized = minimized, .profile_selected = profile, .sleep = [](auto) {}};
}

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both flags start opposite to the settings in RunsItsStepsInOrder (crashReports false,
        // showWithoutGame true), so that test can only pass if setup() changes them.
        CRASH_REPORTS_ENABLED.store(true);
        SHOW_WITHOUT_GAME.store(false);
    }
};

TEST_F(SetupTest, RunsItsStepsInOrder) {
    Settings s = Settings::default_();
    s.crashReports = false;
    s.overlay.showWithoutGame = true;
    TestApp t(s);
    RecordedSetup r;
    setup(t.app, r.registry, options());
    // The two steps registered first come last here: the stage decides, and steps of one stage
    // keep the order they were registered in.
    EXPECT_EQ(r.steps, (std::vector<std::string>{"live feed", "voice", "style overlay", "style main", "game watch",
                                                 "hotkeys", "hotkey poll", "os probe", "report flush",
                                                 "crash watcher", "tray", "token rotation", "session refresh"}));
    EXPECT_TRUE(t.state.live.is_set());
    EXPECT_FALSE(r.gate_at_flush) << "crashReports false is in force when the flush starts";
    EXPECT_TRUE(SHOW_WITHOUT_GAME.load());
    t.shell.run_pending();
    EXPECT_EQ(t.shell.calls, (std::vector<std::string>{"create main", "create overlay", "show main", "unminimize main",
                                                       "focus main"}));
    EXPECT_EQ(t.shell.take_events(), (std::vector<EmittedEvent>{{"main", "main://visible", "true"}}));
}

TEST_F(SetupTest, MinimizedKeepsTheLauncherHidden) {
    TestApp t;
    RecordedSetup r;
    setup(t.app, r.registry, options(true));
    t.shell.run_pending();
    // The steps of the shown stage run even though no window is shown.
    EXPECT_EQ(r.steps.back(), "session refresh");
    EXPECT_EQ(t.shell.calls, (std::vector<std::string>{"create main", "create overlay"}));
    EXPECT_TRUE(t.shell.take_events().empty());
}

TEST_F(SetupTest, WithoutMainTheProcessEndsWithCodeOne) {
    TestApp t;
    // With main never created, setup has to give up instead of running on.
    t.shell.fail_creations = 100;
    RecordedSetup r;
    setup(t.app, r.registry, options());
    EXPECT_TRUE(t.shell.quit_called);
    EXPECT_EQ(t.shell.exit_code, 1);
    // Live and voice come before the windows, so they have already run when the process is told to
    // end; no later stage is reached.
    EXPECT_EQ(r.steps, (std::vector<std::string>{"live feed", "voice"}));
}

TEST_F(SetupTest, WithoutOverlayItRunsOnUnstyled) {
    TestApp t;
    // The label limits the failures to the overlay, so main is still created.
    t.shell.fail_label = "overlay";
    t.shell.fail_creations = 100;
    RecordedSetup r;
    setup(t.app, r.registry, options());
    EXPECT_FALSE(t.shell.quit_called);
    EXPECT_TRUE(t.shell.has_window("main"));
    EXPECT_FALSE(t.shell.has_window("overlay"));
    // The overlay_window stage is left out as a whole, while the stages after it run to the end.
    EXPECT_EQ(std::count(r.steps.begin(), r.steps.end(), "style overlay"), 0);
    EXPECT_EQ(r.steps.back(), "session refresh");
}

// The program's own steps, each registered by its feature in the feature order: their stages put
// them in the order the setup needs.
TEST(FeatureSetup, EachFeaturesStepsTakeTheirPlaceInTheSetup) {
    TestApp t;
    OverlayRuntime overlay(t.app, nullptr);
    ReportRuntime reports(t.app);
    SetupSteps steps;
    register_feature_setup(steps, overlay, reports);
    // "style main" is missing from this list because only RecordedSetup registers it.
    EXPECT_EQ(steps.names(), (std::vector<std::string>{"live feed", "voice", "style overlay", "game watch", "hotkeys",
                                                       "hotkey poll", "os probe", "report flush", "crash watcher",
                                                       "tray", "token rotation", "session refresh"}));
}

TEST(AutostartSync, SwitchesOnlyWhenNeeded) {
    struct Case {
        bool enabled;
        bool query_fails;
        bool wanted;
        std::vector<std::string> calls;
    };
    // In the last two rows the query fails while the entry already is as wanted. The switch is
    // expected all the same: a state that could not be read counts as one that has to be written.
    const Case cases[] = {
        {false, false, false, {"is_enabled"}},
        {true, false, true, {"is_enabled"}},
        {false, false, true, {"is_enabled", "enable"}},
        {true, false, false, {"is_enabled", "disable"}},
        {true, true, true, {"is_enabled", "enable"}},
        {false, true, false, {"is_enabled", "disable"}},
    };
    for (const auto& c : cases) {
        testing::FakeAutostart a;
        a.enabled = c.enabled;
        a.query_fails = c.query_fails;
        sync_autostart(a, c.wanted);
        EXPECT_EQ(a.calls, c.calls);
    }
}

TEST_F(SetupTest, AProfileLeavesTheAutostartEntryAlone) {
    Settings s = Settings::default_();
    s.autostart = true;
    TestApp t(s);
    RecordedSetup r;
    setup(t.app, r.registry, options(false, true));
    EXPECT_TRUE(t.autostart.calls.empty());
    // The same settings without a profile do reach the autostart entry, which shows that the
    // profile made the difference above.
    TestApp u(s);
    setup(u.app, r.registry, options(false, false));
    EXPECT_EQ(u.autostart.calls, (std::vector<std::string>{"is_enabled", "enable"}));
}

}  // namespace
}  // namespace orvane
