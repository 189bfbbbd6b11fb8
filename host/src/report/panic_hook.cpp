/*
 * Turns a panic into a report file from within the panic hook. The hook gathers the facts,
 * panic_report shapes them, and save_report writes them before the earlier hook gets its turn.
 */
#include "report/panic_hook.hpp"

#include <fmt/format.h>

#include "core/thread_name.hpp"
#include "core/time.hpp"
#include "platform/os_info.hpp"
#include "platform/stack_trace.hpp"
#include "report/diagnostics.hpp"
#include "report/queue.hpp"

namespace orvane {

std::string panic_message(const PanicInfo& info) {
    std::string text = fmt::format("panicked at {}:{}:{}", info.location.file_name(), info.location.line(),
                                   info.location.column());
    // A panic without a message ends after the column, with no trailing colon.
    if (info.message) {
        text += ":\n";
        text += *info.message;
    }
    return text;
}

ClientReport panic_report(const PanicInfo& info, std::string_view thread_name, std::string stack,
                          std::uint64_t uptime_s, std::optional<std::string> log, std::string_view os,
                          std::uint64_t at) {
    json::Object context;
    context.push_back("thread", json::Value(std::string(thread_name)));
    context.push_back("uptimeS", json::Value(uptime_s));
    std::optional<std::string_view> log_view;
    if (log) log_view = *log;
    return build_report(report_kind::panic, panic_message(info), std::string_view(stack),
                        json::Value(std::move(context)), log_view, os, at);
}

void install_report_panic_hook() {
    PanicHook earlier = take_panic_hook();
    set_panic_hook([earlier = std::move(earlier)](const PanicInfo& info) {
        // Captured inside the hook, while the frames that led to it are still on the stack.
        std::string stack = platform::capture_stack_trace();
        std::string thread = current_thread_name();
        // Only the uptime is taken, not the full snapshot: that locks the settings, and the
        // panicking thread may already hold that lock.
        std::uint64_t uptime = uptime_seconds();
        std::optional<std::string> log = read_app_log_tail();
        std::string os = platform::os_label();
        std::uint64_t at = now_unix_ms();
        (void)save_report(panic_report(info, thread, std::move(stack), uptime, std::move(log), os, at));
        // Comes last, so the save has been attempted even if the earlier hook ends the process.
        if (earlier) earlier(info);
    });
}

}  // namespace orvane
