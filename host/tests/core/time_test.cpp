#include "core/time.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Wall = std::chrono::system_clock::time_point;

TEST(Time, UnixMillisecondsRoundDownAndStopAtTheEpoch) {
    const std::pair<Wall, std::uint64_t> cases[] = {
        {Wall{}, 0},
        {Wall{} + 1999us, 1},
        {Wall{} + 1'700'000'000'123ms, 1'700'000'000'123},
        {Wall{} - 1us, 0},
        {Wall{} - std::chrono::hours(24 * 365), 0},
    };
    for (const auto& [wall, ms] : cases) EXPECT_EQ(unix_ms(wall), ms);

    const auto before = unix_ms(std::chrono::system_clock::now());
    const auto now = now_unix_ms();
    const auto after = unix_ms(std::chrono::system_clock::now());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(ManualClock, WallTimeFollowsAdvanceAndCanBeSetBack) {
    ManualClock clock(Wall{} + 5000ms);
    const auto start = clock.steady_now();
    EXPECT_EQ(clock.unix_ms(), 5000u);
    clock.advance(1500ms);
    EXPECT_EQ(clock.unix_ms(), 6500u);
    EXPECT_EQ(clock.steady_now() - start, 1500ms);
    clock.set_wall(Wall{} - 10s);  // a clock set before 1970
    EXPECT_EQ(clock.unix_ms(), 0u);
    EXPECT_EQ(clock.steady_now() - start, 1500ms);  // the steady time does not jump
}

TEST(ManualClock, SleepEndsWhenTimeReachesTheDeadline) {
    ManualClock clock;
    const auto start = clock.steady_now();
    Clock::TimePoint woke_at{};
    bool slept = false;
    std::thread sleeper([&] {
        slept = clock.sleep_for(10s);
        woke_at = clock.steady_now();
    });
    ASSERT_TRUE(clock.await_timed_waiters(1));
    clock.advance(9s);
    clock.advance(1s);
    sleeper.join();
    EXPECT_TRUE(slept);
    EXPECT_GE(woke_at - start, 10s);  // did not leave at 9 s
    EXPECT_EQ(clock.timed_waiters(), 0u);
}

TEST(ManualClock, SeveralSleepersWakeInDeadlineOrder) {
    ManualClock clock;
    std::atomic<int> woken{0};
    std::jthread short_one([&] { clock.sleep_for(1s); woken += 1; });
    std::jthread long_one([&] { clock.sleep_for(5s); woken += 10; });
    ASSERT_TRUE(clock.await_timed_waiters(2));
    clock.advance(2s);
    while (woken.load() == 0) std::this_thread::yield();
    EXPECT_EQ(woken.load(), 1);  // the long sleeper is still waiting
    clock.advance(3s);
    short_one.join();
    long_one.join();
    EXPECT_EQ(woken.load(), 11);
}

// The same waits on both clocks: a stop request ends them at once, however far the deadline.
class StopTest : public ::testing::TestWithParam<bool> {
protected:
    Clock& clock() { return GetParam() ? static_cast<Clock&>(manual_) : real_clock(); }
    ManualClock manual_;
};

TEST_P(StopTest, StopRequestEndsASleep) {
    bool slept = true;
    std::jthread sleeper([&](std::stop_token stop) { slept = clock().sleep_for(24h, stop); });
    if (GetParam()) {
        ASSERT_TRUE(manual_.await_timed_waiters(1));
    }
    sleeper.request_stop();
    sleeper.join();
    EXPECT_FALSE(slept);
}

TEST_P(StopTest, StopRequestEndsAnUntimedWait) {
    TimedCondition condition(clock());
    bool result = true;
    std::jthread waiter([&](std::stop_token stop) {
        std::unique_lock lock(condition.mutex());
        result = condition.wait(lock, stop, [] { return false; });
    });
    waiter.request_stop();
    waiter.join();
    EXPECT_FALSE(result);
}

TEST_P(StopTest, NotifyEndsAWaitBeforeItsDeadline) {
    TimedCondition condition(clock());
    bool ready = false, result = false;
    std::jthread waiter([&](std::stop_token stop) {
        std::unique_lock lock(condition.mutex());
        result = condition.wait_for(lock, 24h, stop, [&] { return ready; });
    });
    {
        std::lock_guard lock(condition.mutex());
        ready = true;
    }
    condition.notify_all();
    waiter.join();
    EXPECT_TRUE(result);
}

INSTANTIATE_TEST_SUITE_P(Clocks, StopTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "manual" : "real"; });

TEST(TimedCondition, DeadlineOnAManualClockEndsTheWaitWithThePredicateFalse) {
    ManualClock clock;
    TimedCondition condition(clock);
    bool result = true;
    std::thread waiter([&] {
        std::unique_lock lock(condition.mutex());
        result = condition.wait_for(lock, 30s, {}, [] { return false; });
    });
    ASSERT_TRUE(clock.await_timed_waiters(1));
    clock.advance(30s);
    waiter.join();
    EXPECT_FALSE(result);
}

TEST(TimedCondition, PastDeadlineReturnsAtOnce) {
    ManualClock manual;
    for (Clock* c : {&real_clock(), static_cast<Clock*>(&manual)}) {
        TimedCondition condition(*c);
        std::unique_lock lock(condition.mutex());
        EXPECT_FALSE(condition.wait_until(lock, c->steady_now() - 1s, {}, [] { return false; }));
        EXPECT_TRUE(condition.wait_until(lock, c->steady_now(), {}, [] { return true; }));
    }
}

TEST(WakeSignal, AWakeUpOrTheDeadlineOnEitherClockEndsTheWait) {
    ManualClock manual;
    for (Clock* clock : {&real_clock(), static_cast<Clock*>(&manual)}) {
        WakeSignal signal(*clock);
        // Given before the wait: the wait takes it at once. Given while a thread sleeps: it
        // wakes. A lost wake-up leaves the join waiting.
        signal.wake();
        std::thread(&WakeSignal::wait_until, &signal, Clock::TimePoint::max()).join();
        std::thread sleeper(&WakeSignal::wait_until, &signal, Clock::TimePoint::max());
        signal.wake();
        sleeper.join();
    }

    // With nothing given, a manual clock's deadline ends the wait; the sleeper checks the time
    // after each return, as every waiter on the signal does.
    WakeSignal signal(manual);
    const auto deadline = manual.steady_now() + 30s;
    std::thread waiter([&] {
        while (manual.steady_now() < deadline) signal.wait_until(deadline);
    });
    ASSERT_TRUE(manual.await_timed_waiters(1));
    manual.advance(10s);
    manual.advance(20s);
    waiter.join();
    EXPECT_EQ(manual.timed_waiters(), 0u);
    WakeSignal real(real_clock());
    real.wait_until(real_clock().steady_now() + 5ms);  // a real deadline passes without a wake-up
}

}  // namespace
}  // namespace orvane
