#pragma once
// Time: the wall clock in Unix milliseconds, and the injectable clock that everything timed
// (back-off, keep-alive, refresh, polls, watchdogs) takes, so that tests drive time by hand.
//
// Dedicated threads wait through a TimedCondition (a mutex and condition variable whose deadlines
// follow a Clock) or Clock::sleep_for; both wake early on a std::stop_token.
//
// Asio coroutines: with the real clock a coroutine sleeps on an asio::steady_timer. A coroutine
// that must follow a ManualClock uses an adapter (not needed yet) built on ClockWatcher: it keeps
// the pending deadlines, and its on_clock_advanced() posts the completions of those that have
// passed to their executors, so no coroutine thread ever blocks on the manual clock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <vector>

namespace orvane {

// Wall-clock time in milliseconds since 1970-01-01 00:00 UTC, rounded down; 0 for a clock set
// before 1970.
std::uint64_t now_unix_ms();

// The same reading of a given wall time.
std::uint64_t unix_ms(std::chrono::system_clock::time_point wall);

// Notified after every change of a ManualClock's time, on the thread that changed it. Must not
// register or unregister watchers of the same clock from inside the call.
class ClockWatcher {
public:
    virtual void on_clock_advanced() = 0;

protected:
    ~ClockWatcher() = default;
};

class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;

    // Monotonic time, for deadlines and intervals.
    virtual TimePoint steady_now() const = 0;
    // Calendar time, for time stamps.
    virtual WallTime wall_now() const = 0;

    // Waits on `cv` (with `lock` held on entry and exit) until `pred` holds, `deadline` passes on
    // this clock, or `stop` is requested. Returns `pred()` as it stands at the end. `pred` is
    // evaluated with the lock held. Prefer TimedCondition, which pairs the pieces correctly.
    virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, TimePoint deadline,
                            std::stop_token stop, const std::function<bool()>& pred) = 0;

    // A ManualClock calls watchers after each change of its time; the real clock never does.
    virtual void add_watcher(ClockWatcher&) {}
    virtual void remove_watcher(ClockWatcher&) {}

    // Blocks until `deadline` (true) or until `stop` is requested (false).
    bool sleep_until(TimePoint deadline, std::stop_token stop = {});
    bool sleep_for(Duration d, std::stop_token stop = {}) { return sleep_until(steady_now() + d, std::move(stop)); }

    std::uint64_t unix_ms() const { return orvane::unix_ms(wall_now()); }
};

// std::chrono::steady_clock and std::chrono::system_clock.
Clock& real_clock();

// A mutex and condition variable whose timed waits follow a Clock. Waiters hold a lock on
// mutex(); notifiers change the shared state under that lock, then call notify_one/notify_all.
class TimedCondition final : private ClockWatcher {
public:
    explicit TimedCondition(Clock& clock = real_clock());
    ~TimedCondition();
    TimedCondition(const TimedCondition&) = delete;
    TimedCondition& operator=(const TimedCondition&) = delete;

    Clock& clock() const { return clock_; }
    std::mutex& mutex() { return mutex_; }
    void notify_one() { cv_.notify_one(); }
    void notify_all() { cv_.notify_all(); }

    // Until `pred` holds (true), the deadline passes or `stop` is requested (then `pred()`).
    template <class Pred>
    bool wait_until(std::unique_lock<std::mutex>& lock, Clock::TimePoint deadline, std::stop_token stop, Pred pred) {
        return clock_.wait_until(lock, cv_, deadline, std::move(stop), std::function<bool()>(std::ref(pred)));
    }
    template <class Pred>
    bool wait_for(std::unique_lock<std::mutex>& lock, Clock::Duration d, std::stop_token stop, Pred pred) {
        return wait_until(lock, clock_.steady_now() + d, std::move(stop), std::move(pred));
    }
    // No deadline: until `pred` holds or `stop` is requested.
    template <class Pred>
    bool wait(std::unique_lock<std::mutex>& lock, std::stop_token stop, Pred pred) {
        return wait_until(lock, Clock::TimePoint::max(), std::move(stop), std::move(pred));
    }

private:
    void on_clock_advanced() override;

    Clock& clock_;
    std::mutex mutex_;
    std::condition_variable_any cv_;
};

// A clock that moves only when a test moves it. Its steady time starts at an arbitrary fixed point
// and its wall time at `wall_start`; advance() moves both, set_wall() moves the wall time alone
// (a clock set back or forward). Waits on it wake as soon as their deadline is reached.
class ManualClock final : public Clock {
public:
    explicit ManualClock(WallTime wall_start = WallTime(std::chrono::milliseconds(1'700'000'000'000)));

    TimePoint steady_now() const override;
    WallTime wall_now() const override;
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, TimePoint deadline,
                    std::stop_token stop, const std::function<bool()>& pred) override;
    void add_watcher(ClockWatcher& watcher) override;
    void remove_watcher(ClockWatcher& watcher) override;

    void advance(Duration d);
    void set_wall(WallTime wall);

    // Number of threads blocked in a timed wait on this clock right now.
    std::size_t timed_waiters() const;
    // Blocks (in real time) until at least `n` threads are in a timed wait on this clock, so that a
    // test advances time only once the code under test is asleep. Gives up after `real_limit` and
    // returns false.
    bool await_timed_waiters(std::size_t n, std::chrono::milliseconds real_limit = std::chrono::seconds(10)) const;

private:
    void notify_watchers();

    std::atomic<std::int64_t> steady_ns_;
    std::atomic<std::int64_t> wall_ns_;

    mutable std::mutex waiters_mutex_;
    mutable std::condition_variable waiters_cv_;
    std::size_t timed_waiters_ = 0;

    std::mutex watchers_mutex_;  // held while watchers run, so none is removed during the call
    std::vector<ClockWatcher*> watchers_;
};

}  // namespace orvane
