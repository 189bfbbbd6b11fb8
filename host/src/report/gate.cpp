/*
 * Decides which reports go on, then completes those and starts their upload. A report passes the
 * switch, the key check and the rate limit in that order, and only then is the cost of a snapshot
 * paid. The remembered keys and the accept times are shared by all callers of the process's gate,
 * each under its own lock.
 */
#include "report/gate.hpp"

#include "core/log.hpp"
#include "core/time.hpp"
#include "kernel/app.hpp"
#include "kernel/flags.hpp"
#include "platform/os_info.hpp"
#include "report/diagnostics.hpp"
#include "report/queue.hpp"
#include "report/record.hpp"

namespace orvane {

ReportGate::ReportGate(std::function<std::uint64_t()> now, std::size_t max_keys)
    : now_(std::move(now)), max_keys_(max_keys) {}

bool ReportGate::admit(std::string_view kind, std::string_view message) {
    std::string key;
    key.reserve(kind.size() + 1 + message.size());
    key.append(kind).append("|").append(message);

    std::lock_guard keys(keys_lock_);
    // Inserts a copy, so that the key itself can move into key_order_ below.
    auto [at, fresh] = keys_.insert(key);
    if (!fresh) return false;
    key_order_.push_back(std::move(key));
    // The set and the queue hold the same keys. With a limit of 2, adding A, B and C forgets A,
    // which may then pass again.
    if (key_order_.size() > max_keys_) {
        keys_.erase(key_order_.front());
        key_order_.pop_front();
    }
    std::uint64_t now = now_();
    std::lock_guard times(times_lock_);
    // Unsigned differences: a time later than now (the clock was set back) counts as expired.
    std::erase_if(accept_times_, [now](std::uint64_t t) { return now - t >= kGateWindowMs; });
    // A refused report leaves no time behind, so it does not prolong the limit. After accepts at
    // 0, 10, 20 and 30 s, the next can pass at 60 s.
    if (accept_times_.size() >= kGateMaxPerWindow) return false;
    accept_times_.push_back(now);
    return true;
}

// True reserves nothing: another thread may take the last place before admit() runs.
bool ReportGate::has_room() {
    const std::uint64_t now = now_();
    std::lock_guard times(times_lock_);
    std::erase_if(accept_times_, [now](std::uint64_t t) { return now - t >= kGateWindowMs; });
    return accept_times_.size() < kGateMaxPerWindow;
}

std::size_t ReportGate::key_count() const {
    std::lock_guard keys(keys_lock_);
    return keys_.size();
}

ReportGate& report_gate() {
    static auto* gate = new ReportGate([] { return now_unix_ms(); });
    return *gate;
}

bool admit_report(std::string_view kind, std::string_view message) {
    // The switch is tested first, so a report refused while it is off leaves no key and can pass
    // later.
    return CRASH_REPORTS_ENABLED.load() && report_gate().admit(kind, message);
}

bool report_room() { return CRASH_REPORTS_ENABLED.load() && report_gate().has_room(); }

void record_report(App& app, std::string kind, std::string message, std::optional<std::string> stack,
                   std::optional<json::Value> context, std::optional<std::string> log) {
    if (!admit_report(kind, message)) return;
    send_report(app, std::move(kind), std::move(message), std::move(stack), std::move(context), std::move(log));
}

void send_report(App& app, std::string kind, std::string message, std::optional<std::string> stack,
                 std::optional<json::Value> context, std::optional<std::string> log) {
    json::Value snapshot = collect_diagnostics(app, std::move(context));
    std::string os = platform::os_label();
    std::uint64_t at = now_unix_ms();
    // The views refer to `stack` and `log`, which stay alive until build_report has returned.
    std::optional<std::string_view> stack_view;
    if (stack) stack_view = *stack;
    std::optional<std::string_view> log_view;
    if (log) log_view = *log;
    ClientReport report = build_report(kind, message, stack_view, std::move(snapshot), log_view, os, at);
    // Logged before the spawn, which moves the report away.
    log::info(log::kReport, "report {}: {}", kind, report.message);
    app.runtime.spawn(report_task(app, std::move(report)), "report");
}

}  // namespace orvane
