/*
 * Checks the gate that limits crash reports, then the whole path of a report through it. The gate
 * turns away a kind and message it has seen and holds the rest to four a minute, with a clock the
 * tests move by hand. The last test sends a report through record_report to a fake service and
 * reads back both the request and the log.
 */
#include "report/gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fake_service.hpp"
#include "kernel/flags.hpp"
#include "report/diagnostics.hpp"
#include "report/report_support.hpp"
#include "report_inbox.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"

namespace orvane {
namespace {

// The function holds a pointer to this object, so a FakeNow must outlive the gates that use it.
// The time is atomic because gates are also called from several threads.
struct FakeNow {
    std::atomic<std::uint64_t> ms{1'000'000};
    std::function<std::uint64_t()> fn() {
        return [this] { return ms.load(); };
    }
};

TEST(ReportGate, OncePerKindAndMessage) {
    FakeNow now;
    ReportGate gate(now.fn());
    EXPECT_TRUE(gate.admit("error", "boom"));
    EXPECT_FALSE(gate.admit("error", "boom"));
    EXPECT_TRUE(gate.admit("hang", "boom")) << "another kind is another key";
    EXPECT_TRUE(gate.admit("error", " boom")) << "keys take the message as given";
}

TEST(ReportGate, AtMostFourInAMinute) {
    FakeNow now;
    ReportGate gate(now.fn());
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(gate.has_room());
        EXPECT_TRUE(gate.has_room()) << "asking takes no room";
        EXPECT_TRUE(gate.admit("error", std::to_string(i)));
    }
    EXPECT_FALSE(gate.has_room());
    // Refused for lack of room, yet its key is remembered. That is why the same report is still
    // refused a minute later, when there is room again.
    EXPECT_FALSE(gate.admit("error", "fifth"));
    now.ms += 60'000;
    EXPECT_TRUE(gate.has_room());
    EXPECT_FALSE(gate.admit("error", "fifth")) << "the refused key stays known";
    EXPECT_TRUE(gate.admit("error", "sixth")) << "times exactly 60,000 ms old no longer count";

    // 59,999 ms still counts.
    ReportGate edge(now.fn());
    for (int i = 0; i < 4; ++i) edge.admit("error", std::to_string(i));
    // One millisecond short of the minute, all four admissions still count and leave no room for a
    // fifth.
    now.ms += 59'999;
    EXPECT_FALSE(edge.admit("error", "x"));
    // A clock set back: later times are dropped at the next check.
    now.ms -= 3'600'000;
    EXPECT_TRUE(edge.admit("error", "y"));
}

TEST(ReportGate, TheKeySetIsBounded) {
    FakeNow now;
    ReportGate gate(now.fn(), 8);
    for (int i = 0; i < 100; ++i) {
        // A full minute between reports keeps the rate limit out of play, so the bound of 8 keys
        // is what the test measures. After 100 keys, "loop 92" to "loop 99" are left.
        now.ms += 60'000;
        gate.admit("error", "loop " + std::to_string(i));
    }
    EXPECT_EQ(gate.key_count(), 8u);
    EXPECT_FALSE(gate.admit("error", "loop 99")) << "the newest keys are still known";
}

TEST(ReportGate, TwoThreadsWithOneNewKeyPassOnce) {
    FakeNow now;
    for (int round = 0; round < 50; ++round) {
        // A fresh gate in each round gives the race another chance. Looking up the key and adding
        // it must be one step, or both threads could find it new.
        ReportGate gate(now.fn());
        std::atomic<int> passed{0};
        std::thread a([&] { passed += gate.admit("error", "same"); });
        std::thread b([&] { passed += gate.admit("error", "same"); });
        a.join();
        b.join();
        ASSERT_EQ(passed.load(), 1);
    }
}

TEST(RecordReport, APassingReportIsLoggedAndSentWithTheSnapshot) {
    testing::ReportFolder folder;
    testing::LogCapture log(true);
    fake::FakeService service;
    fake::ReportInbox inbox(service);
    testing::TestApp t(Settings::default_(), service.base_url());
    // While the flag is off the report is dropped at the call: it is neither sent later nor
    // written to the log, as the count at the end shows.
    CRASH_REPORTS_ENABLED.store(false);
    record_report(t.app, "error", "gate test: closed", std::nullopt, std::nullopt, std::nullopt);
    CRASH_REPORTS_ENABLED.store(true);
    record_report(t.app, "error", "  gate test: sent 10.0.0.7 ", std::string("at f (a.js:1)"),
                  json::Value(json::Object{{"window", "main"}}), std::nullopt);
    // The report is sent in the background, so the test polls for up to 200 * 10 ms = 2 seconds.
    for (int i = 0; i < 200 && inbox.received().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(inbox.received().size(), 1u);
    auto sent = json::parse(inbox.received()[0].body);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent->find("kind")->if_string(), "error");
    // The outer spaces are trimmed and the IP address is masked before sending, and the log line
    // below carries the same cleaned text.
    EXPECT_EQ(*sent->find("message")->if_string(), "gate test: sent x.x.x.x");
    const json::Value* context = sent->find("context");
    // The caller's context and the diagnostics snapshot arrive as one object, so "window" stands
    // beside "detect".
    ASSERT_TRUE(context && context->find("detect") && context->find("uptimeS") && context->find("settings"));
    EXPECT_EQ(*context->find("window")->if_string(), "main");
    EXPECT_FALSE(sent->find("log")) << "page errors carry no log";
    auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[orvane_lib::report][INFO] report error: gate test: sent x.x.x.x"),
              lines.end());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("closed") != l.npos; }), 0);
}

}  // namespace
}  // namespace orvane
