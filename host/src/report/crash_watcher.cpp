#include "report/crash_watcher.hpp"

#include <system_error>
#include <vector>

#include "platform/data_dir.hpp"
#include "core/log.hpp"
#include "core/utf8.hpp"
#include "kernel/app.hpp"
#include "kernel/flags.hpp"
#include "platform/files.hpp"
#include "platform/game_folders.hpp"
#include "report/game_files.hpp"
#include "report/gate.hpp"
#include "report/record.hpp"

namespace orvane {

namespace fs = std::filesystem;

namespace {

constexpr auto kCrashMaxAge = std::chrono::hours(24);
// The folder names seen so far: a line each.
constexpr std::size_t kSeenFileMaxBytes = 1024 * 1024;
// The game's crash context is a few kilobytes of XML; a larger one is not read.
constexpr std::size_t kCrashContextMaxBytes = 4 * 1024 * 1024;

std::string folder_name(const fs::path& folder) { return decode_utf8_lossy(folder.filename().native()); }

}  // namespace

CrashWatcher::CrashWatcher(CrashWatchEnv env) : env_(std::move(env)) {}

std::set<fs::path> CrashWatcher::list_crash_folders() const {
    std::set<fs::path> out;
    auto saved = env_.saved_dir ? env_.saved_dir() : std::nullopt;
    if (!saved) return out;
    // Only the user's own folders: a link in the crash folder is never followed.
    auto entries = platform::list_folder(*saved / "Crashes", true);
    if (!entries) return out;
    for (auto& entry : *entries) {
        if (entry.folder) out.insert(std::move(entry.path));
    }
    return out;
}

void CrashWatcher::write_seen(const std::set<fs::path>& folders) const {
    auto file = env_.seen_file ? env_.seen_file() : std::nullopt;
    if (!file) return;
    std::string text;
    for (const auto& f : folders) {
        if (!text.empty()) text += '\n';
        text += folder_name(f);
    }
    if (!platform::make_private_folder(file->parent_path())) return;
    (void)platform::write_file_atomically(*file, text);
}

void CrashWatcher::start() {
    auto file = env_.seen_file ? env_.seen_file() : std::nullopt;
    std::optional<std::string> text;
    if (file) {
        if (auto bytes = platform::read_regular_file(*file, kSeenFileMaxBytes)) text = std::move(*bytes);
    }
    auto saved = env_.saved_dir ? env_.saved_dir() : std::nullopt;
    if (text && is_valid_utf8(*text) && saved) {
        for (std::string_view name : split_lines(*text)) {
            if (!name.empty()) seen_.insert(*saved / "Crashes" / std::string(name));
        }
    } else {
        // First run (or an unreadable file): what is there now is not news.
        seen_ = list_crash_folders();
        write_seen(seen_);
    }
    watch_started_ms_ = 0;
    last_hang_report_ms_ = 0;
    pass_count_ = 0;
}

void CrashWatcher::watchdog(std::uint64_t now) {
    if (watch_started_ms_ == 0) {
        LAST_OVERLAY_PONG_MS.store(env_.clock->unix_ms());
        watch_started_ms_ = now;
    }
    if (env_.ping) env_.ping();
    std::uint64_t answered = LAST_OVERLAY_PONG_MS.load();
    std::uint64_t since_answer = answered > now ? 0 : now - answered;
    // A clock set back makes the stored times later than now: no hang is reported then.
    bool watched_long = now >= watch_started_ms_ && now - watch_started_ms_ > kHangGraceMs;
    bool gap_passed = now < last_hang_report_ms_ ? false : now - last_hang_report_ms_ > kHangReportGapMs;
    if (!(watched_long && since_answer > kHangSilenceMs && gap_passed)) return;
    std::string message = "Overlay không phản hồi " + std::to_string(since_answer / 1000) + " giây";
    last_hang_report_ms_ = now;
    if (env_.admit && !env_.admit(report_kind::hang, message)) return;
    auto log = env_.app_log_tail ? env_.app_log_tail() : std::nullopt;
    if (env_.report) env_.report(std::string(report_kind::hang), std::move(message), std::nullopt, std::nullopt,
                                 std::move(log));
}

void CrashWatcher::report_crash(const fs::path& folder, ScanCounts& counts) {
    std::error_code ec;
    auto modified = fs::last_write_time(folder, ec);
    auto t = std::chrono::file_clock::to_sys(modified);
    auto n = env_.clock->wall_now();
    if (ec || t > n || n - t >= kCrashMaxAge) {
        ++counts.out_of_date;
        return;
    }
    // Decided before anything is read: with reports off, or the minute's reports spent, the
    // folder is seen and left unread.
    if (env_.room && !env_.room()) {
        ++counts.unread;
        return;
    }

    std::string name = folder_name(folder);
    // Read inside the crash folder alone: a link there, or the crash folder turned into one, is refused.
    std::string xml = decode_utf8_lossy(
        platform::read_file(folder / "CrashContext.runtime-xml",
                            {.max_bytes = kCrashContextMaxBytes, .within = folder.parent_path()})
            .value_or(""));
    auto error = xml_element_text(xml, "ErrorMessage");
    std::string message = error && !error->empty() ? *error : std::string(kCrashFallbackMessage);
    std::optional<std::string> stack = xml_element_text(xml, "CallStack");
    if (stack && stack->empty()) stack.reset();
    auto crash_type = xml_element_text(xml, "CrashType");
    json::Object context;
    context.insert_or_assign("crashFolder", json::Value(name));
    context.insert_or_assign("crashType", crash_type ? json::Value(*crash_type) : json::Value());
    context.insert_or_assign("gameLogLines", json::Value(kGameLogLines));
    // One line per crash read, up to what a minute's reports allow; the rest of a flood is
    // counted in the scan's summary.
    const std::size_t read = counts.reported + counts.not_admitted;
    if (read < kGateMaxPerWindow) log::warn(log::kReport, "game crash detected: {}", name);
    if (env_.admit && !env_.admit(report_kind::game_crash, message)) {
        ++counts.not_admitted;
        return;
    }
    // The game's log only for a report that goes, and only its tail.
    std::optional<std::string> log = game_log_tail(folder / "TheIsle.log");
    if (!log) {
        if (auto saved = env_.saved_dir ? env_.saved_dir() : std::nullopt) log = game_log_tail(*saved / "Logs" / "TheIsle.log");
    }
    ++counts.reported;
    if (env_.report) env_.report(std::string(report_kind::game_crash), std::move(message), std::move(stack),
                                 json::Value(std::move(context)), std::move(log));
}

void CrashWatcher::scan(std::stop_token stop) {
    std::set<fs::path> current = list_crash_folders();
    std::vector<fs::path> fresh;
    for (const auto& f : current) {
        if (!seen_.contains(f)) fresh.push_back(f);
    }
    if (!fresh.empty()) {
        if (!env_.clock->sleep_for(kCrashSettle, stop)) return;
        write_seen(current);
        ScanCounts counts;
        counts.fresh = fresh.size();
        for (const auto& f : fresh) report_crash(f, counts);
        // A flood (more crashes read than lines given, or some left unread) is one line of counts.
        if (counts.reported + counts.not_admitted > kGateMaxPerWindow || counts.unread > 0) {
            log::warn(log::kReport,
                      "{} new game crash folders: {} reported, {} not reported (already reported or over the "
                      "limit), {} left unread (crash reports off or the limit reached), {} out of date",
                      counts.fresh, counts.reported, counts.not_admitted, counts.unread, counts.out_of_date);
        }
    }
    seen_ = std::move(current);
}

void CrashWatcher::pass(std::stop_token stop) {
    std::uint64_t now = env_.clock->unix_ms();
    if (OVERLAY_VISIBLE.load()) {
        watchdog(now);
    } else {
        watch_started_ms_ = 0;
    }
    if (pass_count_ % 2 == 1) scan(stop);
    ++pass_count_;
}

void CrashWatcher::run(std::stop_token stop) {
    start();
    while (env_.clock->sleep_for(kWatcherPeriod, stop)) pass(stop);
}

void watch_game_crashes(App& app, std::stop_token stop) {
    CrashWatchEnv env;
    env.clock = app.clock;
    env.saved_dir = [] { return platform::game_saved_dir(); };
    env.seen_file = []() -> std::optional<fs::path> {
        auto dir = platform::app_data_dir();
        if (!dir) return std::nullopt;
        return *dir / "crash-seen.txt";
    };
    env.room = [] { return report_room(); };
    env.admit = [](std::string_view kind, std::string_view message) { return admit_report(kind, message); };
    env.report = [&app](std::string kind, std::string message, std::optional<std::string> stack,
                        std::optional<json::Value> context, std::optional<std::string> log) {
        send_report(app, std::move(kind), std::move(message), std::move(stack), std::move(context), std::move(log));
    };
    env.ping = [&app] { app.emit_to("overlay", "overlay://ping", "null"); };
    env.app_log_tail = [] { return read_app_log_tail(); };
    CrashWatcher watcher(std::move(env));
    watcher.run(std::move(stop));
}

}  // namespace orvane
