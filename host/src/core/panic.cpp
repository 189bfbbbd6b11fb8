/*
 * Carries a failure from where it is raised to the hook and, when the caller asks for it, to
 * process exit. The hook and the exit flush sit in one mutex-guarded state; each is copied out
 * under the lock and called after its release, so either may replace the hook or the flush without
 * a deadlock. panic() reports and then throws, while panic_from_exception() reports other
 * exceptions and lets a Panic pass, so a failure is not reported again on its way up.
 */
#include "core/panic.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace orvane {
namespace {

struct PanicState {
    std::mutex lock;
    std::shared_ptr<const PanicHook> hook = std::make_shared<const PanicHook>(default_panic_hook);
    std::function<void()> exit_flush;
};

PanicState& state() {
    static PanicState* s = new PanicState;  // never destroyed: a panic may happen during exit
    return *s;
}

// Per thread, so threads that panic at the same time each run the hook; only nesting on one thread
// ends the process.
thread_local bool t_in_hook = false;

void write_stderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void run_hook(const PanicInfo& info) {
    if (t_in_hook) {
        // A panic inside the hook: no second report, no unwinding through the hook.
        write_stderr(fmt::format("panic while handling a panic: {}", format_panic(info, current_thread_name())));
        std::_Exit(kPanicExitCode);
    }
    // This reference keeps the hook alive when another thread replaces it during the call.
    std::shared_ptr<const PanicHook> hook;
    {
        std::lock_guard guard(state().lock);
        hook = state().hook;
    }
    t_in_hook = true;
    try {
        if (hook && *hook) (*hook)(info);
    } catch (...) {
        // An exception out of a hook is as bad as a panic inside it.
        write_stderr("the panic hook threw an exception\n");
        std::_Exit(kPanicExitCode);
    }
    t_in_hook = false;
}

std::optional<std::string_view> view(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return std::string_view(*s);
}

// An uncaught Panic has had its hook run already, so panic_from_exception() adds no second report
// here.
void terminate_handler() {
    if (auto error = std::current_exception())
        panic_from_exception(error);
    else
        run_hook(PanicInfo{"std::terminate called without an active exception", std::source_location::current()});
    exit_after_panic();
}

}  // namespace

void set_panic_hook(PanicHook hook) {
    auto next = std::make_shared<const PanicHook>(std::move(hook));
    std::lock_guard guard(state().lock);
    state().hook = std::move(next);
}

PanicHook take_panic_hook() {
    auto fallback = std::make_shared<const PanicHook>(default_panic_hook);
    std::lock_guard guard(state().lock);
    auto taken = std::exchange(state().hook, std::move(fallback));
    // A copy, because another thread may still be calling the same hook through its own
    // shared_ptr.
    return taken ? *taken : PanicHook{};
}

std::string format_panic(const PanicInfo& info, std::string_view thread_name) {
    std::string text = fmt::format("thread '{}' panicked at {}:{}:{}", thread_name, info.location.file_name(),
                                   info.location.line(), info.location.column());
    if (info.message) {
        text += ":\n";
        text += *info.message;
    }
    text += '\n';
    return text;
}

void default_panic_hook(const PanicInfo& info) { write_stderr(format_panic(info, current_thread_name())); }

void panic(std::string message, std::source_location location) {
    // The hook gets a view into message, so the move into the exception has to come after it.
    run_hook(PanicInfo{message, location});
    throw Panic(std::move(message), location);
}

Panic panic_from_exception(std::exception_ptr error, std::source_location where) {
    std::optional<std::string> message;
    if (error) {
        try {
            // Rethrowing reveals the type behind the pointer; an exception of an unrelated type
            // leaves message empty.
            std::rethrow_exception(error);
        } catch (const Panic& p) {
            return p;
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
    }
    run_hook(PanicInfo{view(message), where});
    return Panic(std::move(message), where);
}

void set_exit_flush(std::function<void()> flush) {
    std::lock_guard guard(state().lock);
    state().exit_flush = std::move(flush);
}

void exit_after_panic() {
    std::function<void()> flush;
    {
        std::lock_guard guard(state().lock);
        flush = state().exit_flush;
    }
    if (flush) {
        // A flush that throws must not keep the process from ending.
        try {
            flush();
        } catch (...) {
        }
    }
    std::fflush(nullptr);
    std::_Exit(kPanicExitCode);
}

void install_terminate_handler() { std::set_terminate(terminate_handler); }

}  // namespace orvane
