/*
 * Checks how a panic becomes a queued report. The first test builds the message and the report
 * from fixed values. The second installs the hook and panics on a real thread, then reads the
 * queue file back. The panic hook and the reports flag are global, so that test restores both.
 */
#include "report/panic_hook.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "kernel/flags.hpp"
#include "report/report_support.hpp"

namespace orvane {
namespace {

TEST(PanicReport, NamesTheLocationAndTheText) {
    // The expected text is built from this same location, so it stays right when lines move.
    auto here = std::source_location::current();
    std::string where = std::string(here.file_name()) + ":" + std::to_string(here.line()) + ":" +
                        std::to_string(here.column());
    EXPECT_EQ(panic_message(PanicInfo{"boom", here}), "panicked at " + where + ":\nboom");
    EXPECT_EQ(panic_message(PanicInfo{std::nullopt, here}), "panicked at " + where);

    // The log is masked like other report text, and the thread name and uptime become the context.
    auto r = panic_report(PanicInfo{"boom", here}, "voice-audio", "  0: frame\n", 12, std::string("log 1.2.3.4"),
                          "Linux", 77);
    EXPECT_EQ(r.kind, "panic");
    EXPECT_EQ(r.stack, "  0: frame\n");
    EXPECT_EQ(json::to_text(*r.context), R"({"thread":"voice-audio","uptimeS":12})");
    EXPECT_EQ(r.log, "log x.x.x.x");
    EXPECT_EQ(r.at, 77u);
}

// Every panic, on any thread and whatever the gate says, leaves a queue file; then the earlier
// hook runs.
TEST(PanicHook, QueuesTheReportThenRunsTheEarlierHook) {
    testing::ReportFolder folder;
    folder.write_log("before the panic\n");
    std::atomic<int> earlier_calls{0};
    // Must be set before the install, which keeps the hook it finds and calls it after its own
    // work. The lambda refers to a local counter, so it has to be replaced before the test ends.
    set_panic_hook([&](const PanicInfo&) { ++earlier_calls; });
    install_report_panic_hook();
    // Reports are off here, yet the file is still written: the flag does not hold back a panic.
    CRASH_REPORTS_ENABLED.store(false);

    std::thread worker([] {
        try {
            // The throw must be caught inside the thread, since an exception leaving a thread
            // function ends the process.
            panic("worker broke");
        } catch (const Panic&) {
        }
    });
    worker.join();
    CRASH_REPORTS_ENABLED.store(true);
    set_panic_hook(default_panic_hook);

    EXPECT_EQ(earlier_calls.load(), 1);
    auto queued = folder.queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_TRUE(queued[0].ends_with("-panic.json"));
    auto report = json::parse(testing::ReportFolder::read(folder.queue() / queued[0]));
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->find("message")->if_string()->ends_with(":\nworker broke"));
    // The worker was given no name, so the report shows "?".
    EXPECT_EQ(*report->find("context")->find("thread")->if_string(), "?");
    EXPECT_EQ(*report->find("log")->if_string(), "before the panic\n");
    EXPECT_TRUE(report->find("stack")->if_string()->starts_with("   0: ")) << *report->find("stack")->if_string();
}

}  // namespace
}  // namespace orvane
