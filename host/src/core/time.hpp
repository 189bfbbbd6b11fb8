#pragma once
// Time: the wall clock in Unix milliseconds, and the injectable clock that everything timed
// (back-off, keep-alive, refresh, polls, watchdogs) takes, so that tests drive time by hand.
//
// Dedicated threads wait through a TimedCondition (a mutex and condition variable whose deadlines
// follow a Clock) or Clock::sleep_for; both wake early on a std::stop_token. A thread that must be
// woken from a real-time audio callback waits on a WakeSignal instead, which its wakers give
// without taking a lock.
//
// Asio coroutines: with the real clock a coroutine sleeps on an asio::steady_timer. A coroutine
// that must follow a ManualClock sleeps through sleep_until(clock, when) (core/async.hpp), built on
// ClockWatcher: its on_clock_advanced() posts the end of a wait whose deadline has passed to the
// task's executor, so no coroutine thread ever blocks on the manual clock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include <semaphore.h>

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

class WakeSignal;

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

    // Sleeps on `signal` until it is given or `deadline` passes on this clock; it may also end
    // early. Use WakeSignal::wait_until, which calls this.
    virtual void wait_until(WakeSignal& signal, TimePoint deadline);

    // A task's wait on this clock (sleep_until on a task) begins and ends: a ManualClock counts
    // it with the threads' waits, so that a test sees a task asleep as it sees a thread.
    virtual void task_wait_began(TimePoint) {}
    virtual void task_wait_ended(TimePoint) {}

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

// A wake-up for one waiting thread that any other thread may give without taking a lock,
// allocating or waiting, so a real-time audio callback can give it. Wake-ups given while the
// thread is busy fold into one, which ends its next wait at once; a wait may also end without a
// wake-up (a change of a manual clock's time), so the waiter checks its sources again each time.
//
// Built on a POSIX semaphore, whose post takes no lock (it is even safe in a signal handler). A
// flag keeps the count at one at most: only the giver that raises it posts, and the waiter
// lowers it after taking the post, with acquire-release exchanges, so whatever a giver wrote
// before giving is seen by the waiter after its wait.
class WakeSignal final : private ClockWatcher {
public:
    explicit WakeSignal(Clock& clock = real_clock());
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void wake() noexcept;
    // Until a wake-up is taken or `deadline` passes on the clock; a deadline already passed only
    // takes a wake-up that was given.
    void wait_until(Clock::TimePoint deadline);

private:
    friend class Clock;
    friend class ManualClock;
    void on_clock_advanced() override { wake(); }
    // Sleeps until woken, or until `until` on the steady clock when given; takes the wake-up.
    void sleep(std::optional<std::chrono::steady_clock::time_point> until);
    void take_given();

    Clock& clock_;
    std::atomic<bool> given_{false};
    sem_t sem_;
};

// The signals of everyone waiting for one kind of change, all given when it happens. Any thread
// may add, remove or wake; a signal is removed before it goes.
class WakeSignals {
public:
    void add(WakeSignal& signal);
    void remove(WakeSignal& signal);
    void wake_all();
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<WakeSignal*> signals_;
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
    void wait_until(WakeSignal& signal, TimePoint deadline) override;
    void add_watcher(ClockWatcher& watcher) override;
    void remove_watcher(ClockWatcher& watcher) override;
    void task_wait_began(TimePoint deadline) override;
    void task_wait_ended(TimePoint deadline) override;

    void advance(Duration d);
    void set_wall(WallTime wall);

    // Number of threads blocked in a timed wait on this clock right now.
    std::size_t timed_waiters() const;
    // Blocks (in real time) until at least `n` threads are in a timed wait on this clock, so that a
    // test advances time only once the code under test is asleep. Gives up after `real_limit` and
    // returns false.
    bool await_timed_waiters(std::size_t n, std::chrono::milliseconds real_limit = std::chrono::seconds(10)) const;
    // Waits on this clock begun so far, with a deadline or without. A test that moves time waits
    // for the count to rise to see the thread asleep again, then asks timed_waiters() how it sleeps.
    std::size_t waits_begun() const;
    // Blocks (in real time) until waits_begun() reaches `n`; false after `real_limit`.
    bool await_waits_begun(std::size_t n, std::chrono::milliseconds real_limit = std::chrono::seconds(10)) const;

private:
    void notify_watchers();

    // A wait in progress: counted as begun, and among the timed waiters while it has a deadline.
    class CountedWait {
    public:
        CountedWait(ManualClock& clock, TimePoint deadline);
        ~CountedWait();
        CountedWait(const CountedWait&) = delete;
        CountedWait& operator=(const CountedWait&) = delete;

    private:
        ManualClock& clock_;
        bool timed_;
    };

    std::atomic<std::int64_t> steady_ns_;
    std::atomic<std::int64_t> wall_ns_;

    mutable std::mutex waiters_mutex_;
    mutable std::condition_variable waiters_cv_;
    std::size_t timed_waiters_ = 0;
    std::size_t waits_begun_ = 0;

    std::mutex watchers_mutex_;  // held while watchers run, so none is removed during the call
    std::vector<ClockWatcher*> watchers_;
};

}  // namespace orvane
