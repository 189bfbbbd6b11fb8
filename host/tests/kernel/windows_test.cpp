/*
 * Checks how windows are created, closed and shown, against a shell that records calls and events
 * in place of a desktop. The manifest's record becomes options through window_options, and a
 * creation that fails is repeated after a pause. Closing the launcher hides or minimises it, and
 * showing it is queued for the main loop; its page is told when its visibility changes. Recorded
 * calls are cleared after the set-up, so each comparison covers only the step under test.
 */
#include "kernel/windows.hpp"

#include <gtest/gtest.h>

#include "support/recording_shell.hpp"

namespace orvane {
namespace {

using testing::EmittedEvent;
using testing::RecordingShell;

TEST(CreateWindowWithRetry, RetriesWithPausesAndRemovesHalfMadeWindows) {
    RecordingShell shell;
    // Two failures make the third attempt succeed. Each failed attempt is followed by a destroy,
    // so the next one does not meet a half-made window under the same label.
    shell.fail_creations = 2;
    std::vector<std::chrono::milliseconds> pauses;
    // The pause is handed in, so the test records its length and does not wait.
    ASSERT_TRUE(create_window_with_retry(shell, "main", [&](auto d) { pauses.push_back(d); }));
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"create main", "destroy main", "create main", "destroy main",
                                                     "create main"}));
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{kWindowRetryPause, kWindowRetryPause}));
}

TEST(CreateWindowWithRetry, GivesUpAfterTwentyAttempts) {
    RecordingShell shell;
    shell.fail_creations = 100;
    int pauses = 0;
    EXPECT_FALSE(create_window_with_retry(shell, "overlay", [&](auto) { ++pauses; }));
    // Twenty attempts with twenty pauses: the last failure is followed by a pause as well.
    EXPECT_EQ(pauses, 20);
    EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "create overlay"), 20);
}

TEST(CreateWindowWithRetry, UnknownLabelFailsAtOnce) {
    RecordingShell shell;
    // Labels are compared with their case, so "Main" is not "main". It fails before the shell is
    // called, since repeating could not help.
    EXPECT_FALSE(create_window_with_retry(shell, "Main", [](auto) { FAIL() << "no pause expected"; }));
    EXPECT_TRUE(shell.calls.empty());
}

TEST(WindowOptions, FromTheManifestRecords) {
    auto main = window_options(*manifest().window("main"));
    EXPECT_EQ(main.title, "Orvane");
    EXPECT_EQ(main.path, "/index.html");
    EXPECT_EQ(std::pair(main.width, main.height), std::pair(1100, 720));
    EXPECT_EQ(main.min_width, 900);
    EXPECT_EQ(main.min_height, 600);
    EXPECT_TRUE(main.center && main.resizable && main.focus);
    // Joined with ||, so a single flag that is set fails the check.
    EXPECT_FALSE(main.decorations || main.transparent || main.popup || main.skip_taskbar || main.always_on_top);
    EXPECT_EQ(main.compositing, platform::WindowOptions::Compositing::on_demand);

    auto overlay = window_options(*manifest().window("overlay"));
    EXPECT_EQ(overlay.title, "Orvane Overlay");
    EXPECT_EQ(overlay.path, "/overlay.html");
    EXPECT_EQ(std::pair(overlay.width, overlay.height), std::pair(1280, 720));
    EXPECT_FALSE(overlay.min_width.has_value());
    EXPECT_TRUE(overlay.transparent && overlay.always_on_top && overlay.skip_taskbar && overlay.popup);
    EXPECT_FALSE(overlay.decorations || overlay.resizable || overlay.focus || overlay.center);
    EXPECT_EQ(overlay.compositing, platform::WindowOptions::Compositing::always);
}

TEST(CloseHandling, MainHidesAndTellsItsPageOverlayRefuses) {
    RecordingShell shell;
    ASSERT_TRUE(shell.create_window(window_options(*manifest().window("main"))));
    ASSERT_TRUE(shell.create_window(window_options(*manifest().window("overlay"))));
    shell.show("main");
    shell.calls.clear();
    on_close_requested(shell, "overlay");
    EXPECT_TRUE(shell.calls.empty());
    on_close_requested(shell, "main");
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"hide main"}));
    EXPECT_EQ(shell.take_events(), (std::vector<EmittedEvent>{{"main", "main://visible", "false"}}));
    // The window is hidden and not destroyed, so show_main can bring it back.
    EXPECT_TRUE(shell.has_window("main"));
}

TEST(CloseHandling, WithoutATrayMainIsMinimisedSoItCanComeBack) {
    RecordingShell shell;
    ASSERT_TRUE(shell.create_window(window_options(*manifest().window("main"))));
    shell.show("main");
    shell.calls.clear();
    shell.tray_host = false;
    on_close_requested(shell, "main");
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"minimize main"}));
    EXPECT_TRUE(shell.is_visible("main"));
    EXPECT_TRUE(shell.take_events().empty()) << "the page stays shown";
}

TEST(ShowMain, ShowsRestoresFocusesThenTells) {
    RecordingShell shell;
    show_main(shell);  // no window yet: nothing
    shell.run_pending();
    EXPECT_TRUE(shell.take_events().empty());
    ASSERT_TRUE(shell.create_window(window_options(*manifest().window("main"))));
    shell.calls.clear();
    show_main(shell);
    // show_main only queues its work, even when called from the thread that runs the loop;
    // run_pending then carries it out.
    EXPECT_TRUE(shell.calls.empty()) << "runs on the main thread";
    shell.run_pending();
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
    EXPECT_EQ(shell.take_events(), (std::vector<EmittedEvent>{{"main", "main://visible", "true"}}));
    // A second start's startup id reaches the focus request, as the answer to that user's action.
    shell.calls.clear();
    show_main(shell, "launcher/orvane/42_TIME1234");
    shell.run_pending();
    EXPECT_EQ(shell.calls.back(), "focus main launcher/orvane/42_TIME1234");
}

}  // namespace
}  // namespace orvane
