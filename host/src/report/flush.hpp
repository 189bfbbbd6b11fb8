#pragma once
// The queue flush: once per start, 5 s after it, the queued reports are sent oldest first (the
// newest 20 at most); sent, refused, stale and unreadable files are deleted, and the flush stops
// at the first report to be tried later.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>

#include "core/async.hpp"
#include "report/record.hpp"
#include "report/upload.hpp"

namespace orvane {

struct App;

inline constexpr std::chrono::seconds kFlushDelay{5};
inline constexpr std::size_t kFlushNewest = 20;
inline constexpr std::chrono::seconds kFlushMaxAge{604'800};

// A queued file read back into a fresh record; none when it is not one JSON value. Missing or
// mistyped members take their fallbacks (kind "panic", os "Linux", at = now_ms).
std::optional<ClientReport> rebuild_queued_report(std::string_view bytes, std::uint64_t now_ms);

struct FlushEnv {
    AsyncSleep sleep;
    std::function<Task<UploadOutcome>(const ClientReport&)> upload;
    std::function<std::chrono::system_clock::time_point()> wall_now;
    // Runs file work off the runtime's threads; empty: in the task itself.
    std::function<Task<void>(std::function<void()>)> blocking;
};

// The flush over `folder`, with its waits, uploads and clock given.
Task<void> flush_folder(std::filesystem::path folder, FlushEnv env);

// The task the program starts once at setup.
Task<void> flush_reports(App& app);

}  // namespace orvane
