/*
 * Checks when a window's page is renewed: once the launcher has composited and has then stayed out
 * of sight for the whole wait. Each table case builds a recording shell whose sight reports reach
 * the renewal through a handler, then alternates such reports with steps of the shell's clock and
 * compares the renewed labels after each step. A second test destroys the renewal while its wait
 * is still pending.
 */
#include "kernel/page_renewal.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/recording_shell.hpp"

namespace orvane {
namespace {

using std::chrono::milliseconds;
using testing::RecordingShell;

// A window's sight as the desktop reports it (none: only time passes), then time passing, then
// the pages renewed so far.
struct SightStep {
    std::string label;
    std::optional<bool> in_sight;
    milliseconds then;
    // The list adds up over the case, so the same single label in two steps running means one
    // renewal, not two.
    std::vector<std::string> renewed;
};

struct RenewalCase {
    std::string name;
    // The labels the shell counts as having composited, set before the first sight report.
    std::set<std::string> composited;
    std::vector<SightStep> steps;
};

TEST(PageRenewal, RenewsACompositedLauncherOnceItHasStayedOutOfSight) {
    const milliseconds after = kRenewOutOfSightAfter;
    // One millisecond short of the wait, so that the next 1 ms step lands exactly on its end.
    const milliseconds just_before = after - milliseconds(1);
    const std::vector<std::string> none, once{"main"};
    const std::vector<RenewalCase> cases{
        {"hidden after compositing: renewed when the wait is over, not before",
         {"main"},
         {{"main", false, just_before, none}, {"main", std::nullopt, milliseconds(1), once}}},
        {"never composited: nothing to give back", {}, {{"main", false, after * 4, none}}},
        {"back in sight before the wait is over",
         {"main"},
         {{"main", false, just_before, none}, {"main", true, after * 4, none}}},
        {"out of sight again: the wait starts again",
         {"main"},
         {{"main", false, after / 2, none},
          {"main", true, milliseconds(10), none},
          {"main", false, just_before, none},
          {"main", std::nullopt, milliseconds(1), once}}},
        {"the same sight reported again does not start the wait again",
         {"main"},
         {{"main", false, after / 2, none}, {"main", false, after / 2, once}}},
        {"renewed once: the new page has not composited",
         {"main"},
         {{"main", false, after * 4, once}, {"main", std::nullopt, after * 4, once}}},
        {"another window out of sight is not renewed", {"main", "overlay"}, {{"overlay", false, after * 4, none}}},
        {"another window coming into sight does not stop the wait",
         {"main"},
         {{"main", false, after / 2, none}, {"overlay", true, after / 2, once}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingShell shell;
        PageRenewal renewal(shell, "main");
        shell.set_sight_handler([&](std::string_view label, bool in_sight) { renewal.sight_changed(label, in_sight); });
        shell.composited = c.composited;
        // Starts in sight, so the first step that reports false is a real change.
        shell.tell_sight("main", true);
        for (const auto& step : c.steps) {
            if (step.in_sight) shell.tell_sight(step.label, *step.in_sight);
            shell.advance(step.then);
            EXPECT_EQ(shell.renewed, step.renewed);
        }
    }
}

TEST(PageRenewal, AWaitThatOutlivesItsRenewalDoesNothing) {
    RecordingShell shell;
    shell.composited = {"main"};
    {
        PageRenewal renewal(shell, "main");
        renewal.sight_changed("main", false);
    }
    // The wait is still queued in the shell here and comes due after its renewal was destroyed; it
    // must not touch that object.
    shell.advance(kRenewOutOfSightAfter * 2);
    EXPECT_TRUE(shell.renewed.empty());
}

}  // namespace
}  // namespace orvane
