/*
 * Puts a real clock and a hand-moved one behind the same Clock calls, together with the waits that
 * run on them. ManualClock sleeps without a system time-out: advance() and set_wall() change the
 * time first and then notify the registered watchers, which wake their waiters to look at the time
 * again. TimedCondition and WakeSignal register with their clock when built and unregister when
 * destroyed, so the clock must outlive them.
 */
#include "core/time.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace orvane {
namespace {

class RealClock final : public Clock {
public:
    TimePoint steady_now() const override { return std::chrono::steady_clock::now(); }
    WallTime wall_now() const override { return std::chrono::system_clock::now(); }

    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, TimePoint deadline,
                    std::stop_token stop, const std::function<bool()>& pred) override {
        // A deadline at the far end of the clock would overflow the conversion to the system's
        // time-out type; treat it as no deadline.
        if (deadline == TimePoint::max()) return cv.wait(lock, std::move(stop), pred);
        // The result is pred's last value, so a time-out or a stop with pred still false gives
        // false.
        return cv.wait_until(lock, std::move(stop), deadline, pred);
    }
};

}  // namespace

std::uint64_t unix_ms(std::chrono::system_clock::time_point wall) {
    // Rounds down, so 1.9 ms gives 1; a time before 1970 is negative here and comes out as 0.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(wall.time_since_epoch()).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::uint64_t now_unix_ms() { return unix_ms(std::chrono::system_clock::now()); }

Clock& real_clock() {
    static RealClock* clock = new RealClock;  // never destroyed: detached threads may still wait
    return *clock;
}

bool Clock::sleep_until(TimePoint deadline, std::stop_token stop) {
    TimedCondition condition(*this);
    std::unique_lock lock(condition.mutex());
    // The predicate never holds, so only the deadline or a stop ends this wait. The token is not
    // moved away, because the result is read from it afterwards.
    condition.wait_until(lock, deadline, stop, [] { return false; });
    return !stop.stop_requested();
}

// ---- TimedCondition ---------------------------------------------------------------------------

TimedCondition::TimedCondition(Clock& clock) : clock_(clock) { clock_.add_watcher(*this); }

TimedCondition::~TimedCondition() { clock_.remove_watcher(*this); }

void TimedCondition::on_clock_advanced() {
    // Taking the mutex orders the wake-up after a waiter's check of the time, so none is lost.
    std::lock_guard lock(mutex_);
    cv_.notify_all();
}

// ---- WakeSignal ------------------------------------------------------------------------------

WakeSignal::WakeSignal(Clock& clock) : clock_(clock) {
    ::sem_init(&sem_, 0, 0);
    // The semaphore must exist before registration, since a clock change may wake this signal from
    // then on; the destructor goes in the reverse order.
    clock_.add_watcher(*this);
}

WakeSignal::~WakeSignal() {
    clock_.remove_watcher(*this);
    ::sem_destroy(&sem_);
}

void WakeSignal::wake() noexcept {
    // Only the change from false to true posts: three wakes before a sleep leave one post, and the
    // semaphore's count never passes one.
    if (!given_.exchange(true, std::memory_order_acq_rel)) ::sem_post(&sem_);
}

void WakeSignal::wait_until(Clock::TimePoint deadline) {
    if (clock_.steady_now() >= deadline) {
        // The deadline has passed, so nothing sleeps, but a pending wake is still used up;
        // otherwise it would end the next wait early.
        if (::sem_trywait(&sem_) == 0) take_given();
        return;
    }
    clock_.wait_until(*this, deadline);
}

void WakeSignal::sleep(std::optional<std::chrono::steady_clock::time_point> until) {
    int result = 0;
    if (!until) {
        while ((result = ::sem_wait(&sem_)) != 0 && errno == EINTR) {
        }
    } else {
        // The steady clock is CLOCK_MONOTONIC, so its readings serve as the semaphore's deadline.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until->time_since_epoch()).count();
        // The nanosecond part must stay below one second: 2,500,000,000 ns becomes 2 s and
        // 500,000,000 ns.
        const timespec at{static_cast<std::time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        // The deadline is absolute, so trying again after a signal handler does not lengthen the
        // wait.
        while ((result = ::sem_clockwait(&sem_, CLOCK_MONOTONIC, &at)) != 0 && errno == EINTR) {
        }
    }
    // After a time-out the flag is left alone: a wake arriving just then keeps its post for the
    // next sleep.
    if (result == 0) take_given();
}

// A wake landing between the semaphore's return and this exchange posts nothing and is absorbed
// here, so callers must look for work after the wait returns. The exchange also makes what the
// waker wrote before wake() visible to them.
void WakeSignal::take_given() { given_.exchange(false, std::memory_order_acq_rel); }

void WakeSignals::add(WakeSignal& signal) {
    std::lock_guard lock(mutex_);
    signals_.push_back(&signal);
}

void WakeSignals::remove(WakeSignal& signal) {
    std::lock_guard lock(mutex_);
    std::erase(signals_, &signal);
}

void WakeSignals::wake_all() {
    // Held through the loop, so remove() cannot return while its signal is being woken here; the
    // list does not own the signals.
    std::lock_guard lock(mutex_);
    for (auto* signal : signals_) signal->wake();
}

std::size_t WakeSignals::size() const {
    std::lock_guard lock(mutex_);
    return signals_.size();
}

void Clock::wait_until(WakeSignal& signal, TimePoint deadline) {
    if (deadline == TimePoint::max()) signal.sleep(std::nullopt);
    else signal.sleep(deadline);
}

// ---- ManualClock ------------------------------------------------------------------------------

ManualClock::ManualClock(WallTime wall_start)
    : steady_ns_(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::hours(1000)).count()),
      wall_ns_(std::chrono::duration_cast<std::chrono::nanoseconds>(wall_start.time_since_epoch()).count()) {}

Clock::TimePoint ManualClock::steady_now() const {
    return TimePoint(std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(steady_ns_.load())));
}

Clock::WallTime ManualClock::wall_now() const {
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::nanoseconds(wall_ns_.load())));
}

bool ManualClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, TimePoint deadline,
                             std::stop_token stop, const std::function<bool()>& pred) {
    // Counted while the caller still holds lock. A test that sees the count and then advances the
    // clock cannot slip past a TimedCondition waiter, because the notification needs that mutex.
    const CountedWait counted(*this, deadline);
    const bool result = cv.wait(lock, std::move(stop), [&] { return pred() || steady_now() >= deadline; });
    // The wait also returns true when only the deadline was reached, so pred is asked again to
    // tell the two apart.
    return result && pred();
}

void ManualClock::wait_until(WakeSignal& signal, TimePoint deadline) {
    // Only wake-ups and changes of this clock's time end the sleep: the signal is a watcher of
    // the clock and gives itself a wake-up on every change.
    const CountedWait counted(*this, deadline);
    signal.sleep(std::nullopt);
}

void ManualClock::add_watcher(ClockWatcher& watcher) {
    std::lock_guard lock(watchers_mutex_);
    watchers_.push_back(&watcher);
}

void ManualClock::remove_watcher(ClockWatcher& watcher) {
    std::lock_guard lock(watchers_mutex_);
    // notify_watchers() holds the same mutex during its callbacks, so once this returns none is
    // running for the watcher. A callback that adds or removes watchers would deadlock.
    watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), &watcher), watchers_.end());
}

void ManualClock::advance(Duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    // Time moves before the notification; a waiter woken earlier would read the old time and go
    // back to sleep.
    steady_ns_ += ns;
    wall_ns_ += ns;
    notify_watchers();
}

void ManualClock::set_wall(WallTime wall) {
    // Steady time stays put, so no deadline comes nearer; waiters still wake and check their
    // predicates again.
    wall_ns_ = std::chrono::duration_cast<std::chrono::nanoseconds>(wall.time_since_epoch()).count();
    notify_watchers();
}

void ManualClock::notify_watchers() {
    std::lock_guard lock(watchers_mutex_);
    for (ClockWatcher* w : watchers_) w->on_clock_advanced();
}

ManualClock::CountedWait::CountedWait(ManualClock& clock, TimePoint deadline)
    : clock_(clock), timed_(deadline != TimePoint::max()) {
    std::lock_guard guard(clock_.waiters_mutex_);
    // This total never falls, while timed_waiters_ counts only the waits with a deadline now under
    // way.
    ++clock_.waits_begun_;
    if (timed_) ++clock_.timed_waiters_;
    clock_.waiters_cv_.notify_all();
}

ManualClock::CountedWait::~CountedWait() {
    if (!timed_) return;
    std::lock_guard guard(clock_.waiters_mutex_);
    --clock_.timed_waiters_;
}

void ManualClock::task_wait_began(TimePoint deadline) {
    std::lock_guard guard(waiters_mutex_);
    ++waits_begun_;
    if (deadline != TimePoint::max()) ++timed_waiters_;
    waiters_cv_.notify_all();
}

// Needs the same deadline as the matching task_wait_began(), or the count of timed waiters drifts.
void ManualClock::task_wait_ended(TimePoint deadline) {
    if (deadline == TimePoint::max()) return;
    std::lock_guard guard(waiters_mutex_);
    --timed_waiters_;
}

std::size_t ManualClock::waits_begun() const {
    std::lock_guard lock(waiters_mutex_);
    return waits_begun_;
}

bool ManualClock::await_waits_begun(std::size_t n, std::chrono::milliseconds real_limit) const {
    std::unique_lock lock(waiters_mutex_);
    // The limit runs in real time, not this clock's. With waits_begun() at 3, passing 4 waits for
    // the next wait to start.
    return waiters_cv_.wait_for(lock, real_limit, [&] { return waits_begun_ >= n; });
}

std::size_t ManualClock::timed_waiters() const {
    std::lock_guard lock(waiters_mutex_);
    return timed_waiters_;
}

bool ManualClock::await_timed_waiters(std::size_t n, std::chrono::milliseconds real_limit) const {
    std::unique_lock lock(waiters_mutex_);
    // The count may fall again once the lock is released, so true describes the moment of the
    // check.
    return waiters_cv_.wait_for(lock, real_limit, [&] { return timed_waiters_ >= n; });
}

}  // namespace orvane
