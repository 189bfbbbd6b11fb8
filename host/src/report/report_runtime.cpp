/*
 * Starts the two background jobs of reporting through setup steps: the flush becomes a task on the
 * app's runtime, the watcher a thread owned here. stop() ends only the watcher.
 */
#include "report/report_runtime.hpp"

#include "core/panic.hpp"
#include "report/crash_watcher.hpp"
#include "report/flush.hpp"

namespace orvane {

void ReportRuntime::stop() {
    watcher_.request_stop();
    // Joining a thread that never started or was already joined would throw; the check makes
    // stop() repeatable.
    if (watcher_.joinable()) watcher_.join();
}

ReportRuntime::~ReportRuntime() { stop(); }

void ReportRuntime::start_report_flush() { app_.runtime.spawn(flush_reports(app_), "report flush"); }

void ReportRuntime::start_crash_watcher() {
    // A thread without a name of its own; a panic ends only the thread.
    watcher_ = std::jthread([&app = app_](std::stop_token stop) {
        // An exception leaving a thread's function would end the whole process.
        try {
            watch_game_crashes(app, std::move(stop));
        } catch (...) {
            panic_from_exception(std::current_exception());
        }
    });
}

void register_report_setup(SetupSteps& steps, ReportRuntime& reports) {
    steps.add(SetupStage::reporting, "report flush", [&reports](App&) { reports.start_report_flush(); });
    steps.add(SetupStage::reporting, "crash watcher", [&reports](App&) { reports.start_crash_watcher(); });
}

}  // namespace orvane
