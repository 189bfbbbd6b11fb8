#pragma once
// The crash and hang watcher: one thread on a 5-second clock. While the overlay is shown it pings
// the overlay page and reports a hang when the page stays silent; every second pass it looks for
// new crash folders of the game and reports each once across runs ("crash-seen.txt").
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "core/json_value.hpp"
#include "core/time.hpp"

namespace orvane {

struct App;

inline constexpr std::chrono::seconds kWatcherPeriod{5};
// The pause between finding new crash folders and reading them: the game may still be writing.
inline constexpr std::chrono::seconds kCrashSettle{3};
inline constexpr std::uint64_t kHangGraceMs = 30'000;
inline constexpr std::uint64_t kHangSilenceMs = 20'000;
inline constexpr std::uint64_t kHangReportGapMs = 600'000;
inline constexpr std::string_view kCrashFallbackMessage = "The Isle bị sập (không đọc được thông điệp lỗi)";

using ReportSink = std::function<void(std::string kind, std::string message, std::optional<std::string> stack,
                                      std::optional<json::Value> context, std::optional<std::string> log)>;

struct CrashWatchEnv {
    Clock* clock = &real_clock();
    // The game's Saved folder; none: no crash is ever found.
    std::function<std::optional<std::filesystem::path>()> saved_dir;
    // "crash-seen.txt" in the data folder; none when there is no data folder.
    std::function<std::optional<std::filesystem::path>()> seen_file;
    // The report gate, in two steps so that nothing is read for a report that will not go: `room`
    // (could a new report pass now?) before a crash folder is read, `admit` (this kind and
    // message, its key remembered) before the game's log is; `report` then sends what was
    // admitted. Without `room` and `admit` every report goes to `report`.
    std::function<bool()> room;
    std::function<bool(std::string_view kind, std::string_view message)> admit;
    ReportSink report;
    std::function<void()> ping;     // "overlay://ping" to the overlay page
    std::function<std::optional<std::string>()> app_log_tail;
};

class CrashWatcher {
public:
    explicit CrashWatcher(CrashWatchEnv env);

    // Reads the seen file; without a readable one, the folders present now count as seen.
    void start();
    // One pass, as the thread makes it every 5 s: the watchdog, and the scan on every second pass.
    void pass(std::stop_token stop = {});
    // start(), then a pass every 5 s until stop.
    void run(std::stop_token stop);

    void watchdog(std::uint64_t now);
    void scan(std::stop_token stop = {});

    // The crash root's direct sub-folders that are the user's own; a link is passed over, never followed.
    std::set<std::filesystem::path> list_crash_folders() const;
    const std::set<std::filesystem::path>& seen_folders() const { return seen_; }

private:
    // What became of the new folders of one scan, for its summary line.
    struct ScanCounts {
        std::size_t fresh = 0, reported = 0, not_admitted = 0, unread = 0, out_of_date = 0;
    };
    void write_seen(const std::set<std::filesystem::path>& folders) const;
    void report_crash(const std::filesystem::path& folder, ScanCounts& counts);

    CrashWatchEnv env_;
    std::set<std::filesystem::path> seen_;
    std::uint64_t watch_started_ms_ = 0;
    std::uint64_t last_hang_report_ms_ = 0;
    std::uint64_t pass_count_ = 0;
};

// The thread body for the running program.
void watch_game_crashes(App& app, std::stop_token stop);

}  // namespace orvane
