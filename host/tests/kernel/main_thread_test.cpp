#include "kernel/main_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/recording_shell.hpp"

namespace orvane {
namespace {

using testing::RecordingShell;

// A step asked for on the main thread runs at once; one asked for on any other thread waits for
// the main loop's next turn and runs there.
TEST(RunOnMainThread, AtOnceOnTheMainThreadQueuedFromAnyOther) {
    struct Case {
        const char* caller;
        bool from_another_thread;
        bool runs_before_the_turn;
    };
    for (const Case& c : {Case{"main thread", false, true}, Case{"another thread", true, false}}) {
        RecordingShell shell;
        std::atomic<bool> ran{false};
        std::atomic<std::thread::id> ran_on{};
        auto ask = [&] {
            run_on_main_thread(shell, [&] {
                ran_on = std::this_thread::get_id();
                ran = true;
            });
        };
        if (c.from_another_thread) {
            std::thread(ask).join();
        } else {
            ask();
        }
        EXPECT_EQ(ran.load(), c.runs_before_the_turn) << c.caller;
        shell.run_pending();
        EXPECT_TRUE(ran.load()) << c.caller;
        EXPECT_EQ(ran_on.load(), std::this_thread::get_id()) << c.caller;
    }
}

// From another thread the step keeps its place behind what was queued before it.
TEST(RunOnMainThread, FromAnotherThreadRunsAfterWhatWasQueuedBefore) {
    RecordingShell shell;
    std::vector<std::string> order;
    shell.dispatch([&] { order.push_back("queued"); });
    std::thread([&] { run_on_main_thread(shell, [&] { order.push_back("asked"); }); }).join();
    shell.run_pending();
    EXPECT_EQ(order, (std::vector<std::string>{"queued", "asked"}));
}

}  // namespace
}  // namespace orvane
