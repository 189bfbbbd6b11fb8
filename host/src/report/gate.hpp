#pragma once
// The report gate: error, hang and game-crash reports pass only while crash reports are allowed,
// once per kind and message in a run, and at most 4 in any minute.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/json_value.hpp"

namespace orvane {

struct App;

inline constexpr std::size_t kGateMaxPerWindow = 4;
inline constexpr std::uint64_t kGateWindowMs = 60'000;
// The keys remembered for de-duplication: a page that throws a new text in a loop would otherwise
// grow the set for as long as the program runs. Past this many, the oldest key is forgotten.
inline constexpr std::size_t kGateMaxKeys = 4096;

class ReportGate {
public:
    explicit ReportGate(std::function<std::uint64_t()> now, std::size_t max_keys = kGateMaxKeys);

    // True when a report of this kind and message may go on now. The key ("kind|message") is
    // remembered also when the rate limit then refuses it.
    bool admit(std::string_view kind, std::string_view message);

    // True when the rate limit would let a report with a new key pass now. It records nothing: a
    // producer with much to read for each report (a flood of game crashes) asks this before it
    // reads, and admit() still decides.
    bool has_room();

    std::size_t key_count() const;

private:
    std::function<std::uint64_t()> now_;
    std::size_t max_keys_;
    // Lock order: keys, then times.
    mutable std::mutex keys_lock_;
    std::unordered_set<std::string> keys_;
    std::deque<std::string> key_order_;
    std::mutex times_lock_;
    std::deque<std::uint64_t> accept_times_;
};

// The process's gate, on the wall clock.
ReportGate& report_gate();

// The process's gate, with the crash-reports switch before it: whether a report of this kind and
// message goes on now (its key remembered), and whether a new one could.
bool admit_report(std::string_view kind, std::string_view message);
bool report_room();

// Completes a report that admit_report let through with the diagnostics snapshot, the OS label
// and its time, logs "report {kind}: {message}" and hands it to its own upload task.
void send_report(App& app, std::string kind, std::string message, std::optional<std::string> stack,
                 std::optional<json::Value> context, std::optional<std::string> log);

// admit_report, then send_report. Gates a report and, when it passes, completes it with the diagnostics snapshot, the OS label and
// its time, logs "report {kind}: {message}" and hands it to its own upload task. Any thread;
// never waits for the network and tells the caller nothing.
void record_report(App& app, std::string kind, std::string message, std::optional<std::string> stack,
                   std::optional<json::Value> context, std::optional<std::string> log);

}  // namespace orvane
