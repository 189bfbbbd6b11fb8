#include "core/async.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/log.hpp"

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
