#pragma once
// Panics: programming errors detected at run time.
//
// panic() runs the installed panic hook on the panicking thread, then throws a Panic. Panic is not
// a std::exception, so `catch (const std::exception&)` does not swallow it; only the wrappers below
// stop it:
//   - catch_panic: an async task's body; the task fails and the process lives;
//   - spawn_named_thread: a dedicated thread; the thread ends;
//   - guard_c_callback: code called from C (GTK, WebKit, libpulse callbacks) and the main
//     thread's body; the log is flushed and the process exits with code 101, so that no exception
//     unwinds through C frames.
// Any other exception that reaches a wrapper is treated as a panic: the hook runs with its what()
// text (or with no message) and the wrapper acts as for a panic.
// install_terminate_handler() makes std::terminate the last resort: it runs the hook for an
// exception that has not been reported yet, flushes and exits with code 101, whatever the cause
// (a panic escaping a noexcept function or a bare std::thread, or std::terminate itself).
// A panic raised while the hook runs on the same thread ends the process at once (code 101)
// without running any hook again.
#include "core/thread_name.hpp"

#include <concepts>
#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <source_location>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

namespace orvane {

inline constexpr int kPanicExitCode = 101;

class Panic final {
public:
    Panic(std::optional<std::string> message, std::source_location location)
        : message_(std::move(message)), location_(location) {}

    // The panic's text; none when the panic came from an exception without one.
    const std::optional<std::string>& message() const { return message_; }
    const std::source_location& location() const { return location_; }

private:
    std::optional<std::string> message_;
    std::source_location location_;
};

// What a hook receives. It runs on the panicking thread, so current_thread_name() names it.
struct PanicInfo {
    std::optional<std::string_view> message;
    std::source_location location;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Replaces the process-wide hook.
void set_panic_hook(PanicHook hook);
// Removes the current hook, puts the default hook back and returns the removed one, so that a new
// hook can hold it and call it after its own work.
PanicHook take_panic_hook();

// The default hook: writes format_panic() for the current thread to standard error.
void default_panic_hook(const PanicInfo& info);

// "thread 'NAME' panicked at FILE:LINE:COLUMN:\nMESSAGE\n"; without a message the text ends after
// the column ("...:COLUMN\n").
std::string format_panic(const PanicInfo& info, std::string_view thread_name);

[[noreturn]] void panic(std::string message, std::source_location location = std::source_location::current());

// The Panic that an exception stands for. A Panic is returned as it is (its hook has run); for
// any other exception the hook runs now, with what() of a std::exception or no message, and the
// Panic carries `where` as its location.
Panic panic_from_exception(std::exception_ptr error, std::source_location where = std::source_location::current());

// Registers the function that flushes the log before the process exits after a panic.
void set_exit_flush(std::function<void()> flush);

// Flushes (the registered flush, then the C streams) and ends the process with code 101, without
// running static destructors or atexit handlers.
[[noreturn]] void exit_after_panic();

// Sets std::terminate's handler to the last resort described above.
void install_terminate_handler();

// Runs `fn` as the body of an async task: its result, or the Panic that ended it.
template <class F>
auto catch_panic(F&& fn, std::source_location where = std::source_location::current())
    -> std::expected<std::invoke_result_t<F>, Panic> {
    using R = std::invoke_result_t<F>;
    try {
        if constexpr (std::is_void_v<R>) {
            std::invoke(std::forward<F>(fn));
            return {};
        } else {
            return std::invoke(std::forward<F>(fn));
        }
    } catch (...) {
        return std::unexpected(panic_from_exception(std::current_exception(), where));
    }
}

// Starts a thread named `name` (set_current_thread_name) running `fn`, which may take the
// thread's std::stop_token. A panic ends the thread, after its hook has run. The caller joins,
// detaches or lets the jthread request stop and join.
template <class F>
std::jthread spawn_named_thread(std::string name, F fn, std::source_location where = std::source_location::current()) {
    return std::jthread([name = std::move(name), fn = std::move(fn), where](std::stop_token stop) mutable {
        set_current_thread_name(std::move(name));
        try {
            if constexpr (std::invocable<F&, std::stop_token>)
                std::invoke(fn, std::move(stop));
            else
                std::invoke(fn);
        } catch (...) {
            panic_from_exception(std::current_exception(), where);
        }
    });
}

// Runs `fn` where no exception may escape (a C callback, the main thread's body). A panic or any
// other exception flushes the log and ends the process with code 101.
template <class F>
decltype(auto) guard_c_callback(F&& fn, std::source_location where = std::source_location::current()) noexcept {
    try {
        return std::invoke(std::forward<F>(fn));
    } catch (...) {
        panic_from_exception(std::current_exception(), where);
        exit_after_panic();
    }
}

}  // namespace orvane
