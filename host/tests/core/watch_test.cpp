// The single-value channel: waits that see a send, a close or lose a race.
#include "core/watch.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <future>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

template <class T>
T run_on_strand(Runtime& runtime, Task<T> task) {
    auto future = asio::co_spawn(runtime.strand(), std::move(task), asio::use_future);
    if (future.wait_for(10s) != std::future_status::ready) throw std::runtime_error("the task did not end");
    return future.get();
}

TEST(Watch, ChangedSeesSendsAndCloseAndEveryVersionSeenSinceCounts) {
    Runtime runtime(2, 1);
    Watch<int> watch(0);
    auto [value, seen] = watch.borrow();
    EXPECT_EQ(value, 0);

    // A wait that begins after the send completes at once; the values in between are not seen.
    watch.send(1);
    watch.send(1);
    EXPECT_TRUE(run_on_strand(runtime, watch.changed(seen)));
    auto [latest, version] = watch.borrow();
    EXPECT_EQ(latest, 1);
    EXPECT_EQ(version, seen + 2) << "an equal value still counts as a change";

    // A pending wait is woken by a send from another thread.
    auto pending = asio::co_spawn(runtime.strand(), watch.changed(version), asio::use_future);
    std::thread([&] { watch.send(2); }).join();
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(pending.get());

    // close() wakes a pending wait with false; later waits on the current version end at once.
    auto current = watch.version();
    auto closing = asio::co_spawn(runtime.strand(), watch.changed(current), asio::use_future);
    watch.close();
    ASSERT_EQ(closing.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(closing.get());
    EXPECT_FALSE(run_on_strand(runtime, watch.changed(current)));
    EXPECT_TRUE(run_on_strand(runtime, watch.changed(current - 1))) << "an unseen value still counts";
}

TEST(Watch, AWaitThatLosesARaceLeavesTheChannel) {
    Runtime runtime(2, 1);
    Watch<int> watch(0);
    auto race = [&]() -> Task<std::size_t> {
        std::size_t timer_wins = 0;
        for (int i = 0; i < 200; ++i) {
            auto waiting = watch.changed(watch.version());
            auto napping = sleep_for(0ms);
            auto either = std::move(waiting) || std::move(napping);
            auto won = co_await std::move(either);
            timer_wins += won.index() == 1;
        }
        co_return timer_wins;
    };
    // Without cancellation the race would wait for the channel forever.
    EXPECT_EQ(run_on_strand(runtime, race()), 200u);
    // The lost waits are gone: a send wakes nobody stale, and a new wait works as before.
    watch.send(5);
    auto seen = watch.version();
    auto pending = asio::co_spawn(runtime.strand(), watch.changed(seen), asio::use_future);
    watch.send(6);
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(pending.get());
}

}  // namespace
}  // namespace orvane
