/*
 * Checks what a diagnostics snapshot holds, by comparing JSON text and looking up single fields.
 * detect_json and uptime_seconds take the time as an argument, so their results are exact. The
 * snapshots instead read a test app, probes and global flags, with the caller's context laid over
 * them last. The probes and flags outlive a single test, so whatever a test sets must be put back
 * afterwards.
 */
#include "report/diagnostics.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/json_writer.hpp"
#include "core/time.hpp"
#include "kernel/flags.hpp"
#include "support/test_app.hpp"

namespace orvane {
namespace {

std::string text(const json::Value& v) { return json::to_text(v); }

TEST(DetectJson, DescribesWhatTheWatchSaw) {
    GameDetection never;
    EXPECT_EQ(text(detect_json(never, 50'000, false, false)),
              R"({"gameDetected":false,"gameElevated":null,"gameExe":null,"gameSeenAgoS":null,"keysBlind":false,)"
              R"("launcherElevated":false,"otherExe":null,"otherReason":null,"windowMode":null})");

    // Last seen at 10'000 and asked at 11'999, the age is 1'999 ms, which is cut to 1 whole
    // second. The third argument comes back as launcherElevated. Here the game is elevated and the
    // launcher is not, so keysBlind is true; below, both are elevated and it is false.
    GameDetection seen{"TheIsleClient-Win64-Shipping.exe", true, "borderless-window", "firefox", "not_game", 10'000};
    EXPECT_EQ(text(detect_json(seen, 11'999, false, true)),
              R"({"gameDetected":true,"gameElevated":true,"gameExe":"TheIsleClient-Win64-Shipping.exe",)"
              R"("gameSeenAgoS":1,"keysBlind":true,"launcherElevated":false,"otherExe":"firefox",)"
              R"("otherReason":"not_game","windowMode":"borderless-window"})");
    EXPECT_EQ(*detect_json(seen, 9'000, true, true).find("gameSeenAgoS")->if_number()->as_u64(), 0u)
        << "a last-seen time after the clock gives 0";
    EXPECT_EQ(*detect_json(seen, 9'000, true, true).find("keysBlind")->if_bool(), false);
}

class Diagnostics : public ::testing::Test {
protected:
    // Puts empty probes back even when an ASSERT ends the test early, so no later test sees this
    // one's answers.
    void TearDown() override { set_diagnostics_probes({}); }
    testing::TestApp t;
};

TEST_F(Diagnostics, SnapshotsTheHostAndLaysTheContextOver) {
    t.shell.monitor = platform::MonitorInfo{2560, 1440, 2.0};
    ASSERT_TRUE(t.shell.create_window({.label = "overlay"}));
    // The game size comes from the edges of the rectangle: 1930 - 10 = 1920 wide and 1100 - 20 =
    // 1080 high.
    set_diagnostics_probes({
        .detection = [] { return GameDetection{"TheIsle.exe", false, "fullscreen", {}, {}, now_unix_ms()}; },
        .launcher_elevated = [] { return false; },
        .game_window = [] { return std::optional(platform::ScreenRect{10, 20, 1930, 1100}); },
    });
    OVERLAY_MENU.store(true);
    auto snap = collect_diagnostics(t.app, json::Value(json::Object{{"window", "overlay"}, {"page", "#/home"}}));
    OVERLAY_MENU.store(false);

    std::string written = text(snap);
    EXPECT_TRUE(written.starts_with(R"({"detect":{"gameDetected":true,)")) << written;
    EXPECT_NE(written.find(R"("game":{"h":1080,"w":1920},"overlay":{"active":false,"bigMap":false,"edit":false,"menu":true,"shown":false},"page":"#/home","screen":{"h":1440,"scale":2.0,"w":2560},"settings":{"attachHud":true,"minimap":true,"stats":true,"voice":true},"uptimeS":)"),
              std::string::npos)
        << written;
    EXPECT_TRUE(written.ends_with(R"(,"window":"overlay"})")) << written;
}

TEST_F(Diagnostics, LeavesOutWhatIsNotThere) {
    // NaN has no JSON number, so once the overlay window exists the scale is written as null.
    // Before that, the whole screen entry is absent although a monitor is set.
    t.shell.monitor = platform::MonitorInfo{800, 600, NAN};
    auto without_window = collect_diagnostics(t.app, std::nullopt);
    EXPECT_FALSE(without_window.find("screen"));
    EXPECT_FALSE(without_window.find("game"));
    EXPECT_EQ(*without_window.find("detect")->find("gameDetected")->if_bool(), false);

    ASSERT_TRUE(t.shell.create_window({.label = "overlay"}));
    EXPECT_TRUE(collect_diagnostics(t.app, std::nullopt).find("screen")->find("scale")->is_null());
}

TEST_F(Diagnostics, OnlyAnObjectContextContributesAndItReplacesWhole) {
    auto base = collect_diagnostics(t.app, std::nullopt);
    // Comparing member counts shows that neither a non-object nor an empty object adds an entry.
    for (json::Value other : {json::Value(), json::Value("text"), json::Value(3), json::Value(json::Array{1}),
                              json::Value(json::Object{})}) {
        auto snap = collect_diagnostics(t.app, other);
        EXPECT_EQ(snap.if_object()->size(), base.if_object()->size()) << text(other);
    }
    // The overlay object of the snapshot gives way to the plain 1; the two are not merged field by
    // field.
    auto replaced = collect_diagnostics(t.app, json::Value(json::Object{{"overlay", 1}}));
    EXPECT_EQ(text(*replaced.find("overlay")), "1");
}

TEST(UptimeSeconds, CountsWholeSecondsFromTheStart) {
    // The start time is shared by the whole process and may be set already, so the test works from
    // whatever value it holds.
    if (!START_TIME_MS.is_set()) START_TIME_MS.set(now_unix_ms());
    std::uint64_t start = *START_TIME_MS.get();
    EXPECT_EQ(uptime_seconds(start + 1'999), 1u);
    // A time before the start gives 0; a plain unsigned subtraction would wrap to a huge number.
    EXPECT_EQ(uptime_seconds(start - 5), 0u);
}

}  // namespace
}  // namespace orvane
