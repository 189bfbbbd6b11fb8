#pragma once
// The reports' side of the running program: the queue flush task and the game's crash and hang
// watcher thread, started by the setup step and stopped with the program.
#include <thread>

#include "kernel/app.hpp"
#include "kernel/setup_steps.hpp"

namespace orvane {

class ReportRuntime {
public:
    explicit ReportRuntime(App& app) : app_(app) {}
    // Stops the watcher thread and waits for it; the destructor does it too.
    void stop();
    ~ReportRuntime();
    ReportRuntime(const ReportRuntime&) = delete;
    ReportRuntime& operator=(const ReportRuntime&) = delete;

    // The setup step's report parts.
    void start_report_flush();
    void start_crash_watcher();

private:
    App& app_;
    std::jthread watcher_;
};

// The reports' setup steps, once the reporting gate holds the saved setting: the queue flush, then
// the crash watcher.
void register_report_setup(SetupSteps& steps, ReportRuntime& reports);

}  // namespace orvane
