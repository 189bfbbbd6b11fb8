#include "core/async.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>

#include <atomic>

#include "core/log.hpp"
#include "core/time.hpp"

namespace orvane {

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : work_(asio::make_work_guard(io_)), blocking_(blocking_threads) {
    for (unsigned i = 0; i < std::max(1u, workers); ++i) {
        threads_.push_back(spawn_named_thread("async-" + std::to_string(i), [this] {
            // A panic inside a task is caught by the task's completion, so run() only returns
            // when the runtime stops.
            io_.run();
        }));
    }
}

Runtime::~Runtime() { stop(); }

Task<void> sleep_until(std::chrono::steady_clock::time_point when) {
    auto executor = co_await asio::this_coro::executor;
    asio::steady_timer timer(executor, when);
    co_await timer.async_wait(asio::use_awaitable);
}

Task<void> sleep_for(std::chrono::steady_clock::duration duration) {
    return sleep_until(std::chrono::steady_clock::now() + duration);
}

namespace {

// A wait on a clock that only a test moves. The clock tells it after every move; once `when` is
// reached, its timer (which never expires by itself) is cancelled on the timer's own executor,
// which ends the wait. Shared with the posted cancel, which may run after the wait has ended.
struct ClockWait final : ClockWatcher, std::enable_shared_from_this<ClockWait> {
    ClockWait(Clock& c, Clock::TimePoint w, asio::any_io_executor executor)
        : clock(c), when(w), timer(std::move(executor), asio::steady_timer::time_point::max()) {}

    void on_clock_advanced() override {
        if (clock.steady_now() < when || reached.exchange(true)) return;
        asio::post(timer.get_executor(), [self = shared_from_this()] { self->timer.cancel(); });
    }

    Clock& clock;
    const Clock::TimePoint when;
    asio::steady_timer timer;
    std::atomic<bool> reached{false};
};

}  // namespace

Task<void> sleep_until(Clock& clock, std::chrono::steady_clock::time_point when) {
    if (&clock == &real_clock()) {
        auto sleeping = sleep_until(when);
        co_await std::move(sleeping);
        co_return;
    }
    auto executor = co_await asio::this_coro::executor;
    auto wait = std::make_shared<ClockWait>(clock, when, executor);
    clock.add_watcher(*wait);
    clock.task_wait_began(when);
    struct Unwatch {
        Clock& clock;
        ClockWait& wait;
        ~Unwatch() {
            clock.remove_watcher(wait);
            clock.task_wait_ended(wait.when);
        }
    } unwatch{clock, *wait};
    wait->on_clock_advanced();  // the time may have come already
    boost::system::error_code error;
    co_await wait->timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
    // Cancelled from outside (a race that another wait won): ends like a timer's wait does.
    if (error && !wait->reached) throw boost::system::system_error(error);
}

asio::any_io_executor Runtime::strand() { return asio::make_strand(io_); }

void Runtime::stop() {
    work_.reset();
    io_.stop();
    threads_.clear();  // joins
    blocking_.stop();
    blocking_.join();
}

void Runtime::report_failed_task(const std::string& name, std::exception_ptr error) {
    // The hook has run for a Panic already; any other exception is turned into one here.
    Panic p = panic_from_exception(error);
    log::error(log::kLib, "task {} failed: {}", name, p.message().value_or("panic"));
}

}  // namespace orvane
