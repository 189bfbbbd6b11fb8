#include "report/reporting.hpp"

#include "core/panic.hpp"
#include "report/crash_watcher.hpp"
#include "report/flush.hpp"

namespace orvane {

Reporting::~Reporting() {
    watcher_.request_stop();
    if (watcher_.joinable()) watcher_.join();
}

void Reporting::fill(SetupHooks& hooks) {
    hooks.start_report_flush = [](App& app) { app.runtime.spawn(flush_reports(app), "report flush"); };
    hooks.start_crash_watcher = [this](App& app) {
        // A thread without a name of its own; a panic ends only the thread.
        watcher_ = std::jthread([&app](std::stop_token stop) {
            try {
                watch_game_crashes(app, std::move(stop));
            } catch (...) {
                panic_from_exception(std::current_exception());
            }
        });
    };
}

}  // namespace orvane
