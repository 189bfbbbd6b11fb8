#pragma once
// The asynchronous runtime: a Boost.Asio io_context run by a small pool of threads for the
// program's tasks (C++20 coroutines), and a separate pool for blocking work (files, HTTP
// transfers, device listing), which never runs on the runtime's threads.
//
// GCC 12 rule for every coroutine in this program: a temporary with a non-trivial destructor
// must not live across a co_await. GCC 12 destroys such temporaries twice (heap corruption), for
// example an argument built inline in `co_await client.send(runtime, HttpRequest{...})`, or a
// lambda passed inline to an awaited call. Name the value as a local first and move it in.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/panic.hpp"

namespace orvane {

namespace asio = boost::asio;

template <class T>
using Task = asio::awaitable<T>;

// A wait that tests can replace to step through retries and back-offs.
using AsyncSleep = std::function<Task<void>(std::chrono::milliseconds)>;

// Timer waits on the awaiting task's executor; cancelling the task ends them at once.
Task<void> sleep_for(std::chrono::steady_clock::duration duration);
Task<void> sleep_until(std::chrono::steady_clock::time_point when);

class Clock;

// The same wait on `clock`'s steady time: a timer on the real clock; on a clock that a test moves,
// the wait ends once the clock has been moved to `when`, however little real time went by.
Task<void> sleep_until(Clock& clock, std::chrono::steady_clock::time_point when);

class Runtime {
public:
    explicit Runtime(unsigned workers = 2, unsigned blocking_threads = 4);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::any_io_executor executor() { return io_.get_executor(); }
    asio::any_io_executor blocking_executor() { return blocking_.get_executor(); }
    asio::io_context& io_context() { return io_; }

    // Starts a detached task. A panic ends the task (after the panic hook ran); the process lives.
    template <class T>
    void spawn(Task<T> task, std::string name = "task") {
        asio::co_spawn(io_, std::move(task), [name = std::move(name)](std::exception_ptr error, auto&&...) {
            if (error) report_failed_task(name, error);
        });
    }
    void spawn(std::function<Task<void>()> make, std::string name = "task") { spawn(make(), std::move(name)); }
    // The same on another executor of this runtime, such as a strand.
    template <class T>
    void spawn(asio::any_io_executor on, Task<T> task, std::string name = "task") {
        asio::co_spawn(std::move(on), std::move(task), [name = std::move(name)](std::exception_ptr error, auto&&...) {
            if (error) report_failed_task(name, error);
        });
    }
    // A strand on the runtime's threads: the tasks spawned on it never run at the same time.
    asio::any_io_executor strand();

    // Runs `fn` on the blocking pool and resumes the awaiting task on its own executor with the
    // result (or the exception). Not a coroutine itself: GCC 12 mishandles non-trivial temporaries
    // inside co_await expressions, so keep callables out of them.
    template <class F>
    auto blocking(F fn) -> Task<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr)>(
                [this](auto handler, F f) {
                    auto ex = asio::get_associated_executor(handler, io_.get_executor());
                    asio::post(blocking_, [handler = std::move(handler), f = std::move(f), ex]() mutable {
                        std::exception_ptr error;
                        try {
                            f();
                        } catch (...) {
                            error = std::current_exception();
                        }
                        asio::post(ex, [handler = std::move(handler), error]() mutable { std::move(handler)(error); });
                    });
                },
                asio::use_awaitable, std::move(fn));
        } else {
            return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, R)>(
                [this](auto handler, F f) {
                    auto ex = asio::get_associated_executor(handler, io_.get_executor());
                    asio::post(blocking_, [handler = std::move(handler), f = std::move(f), ex]() mutable {
                        std::exception_ptr error;
                        std::optional<R> result;
                        try {
                            result.emplace(f());
                        } catch (...) {
                            error = std::current_exception();
                        }
                        asio::post(ex, [handler = std::move(handler), error, result = std::move(result)]() mutable {
                            if (result) {
                                std::move(handler)(error, std::move(*result));
                            } else {
                                std::move(handler)(error, R{});
                            }
                        });
                    });
                },
                asio::use_awaitable, std::move(fn));
        }
    }

    // Stops the runtime's threads; tasks still running are dropped.
    void stop();

private:
    static void report_failed_task(const std::string& name, std::exception_ptr error);

    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    asio::thread_pool blocking_;
    std::vector<std::jthread> threads_;
};

}  // namespace orvane
