#pragma once
// The program's one logging facility: standard output plus logs/orvane.log under the data folder,
// rotated by size. The one file outside the platform layer that opens files: its own log. Line format: [YYYY-MM-DD][HH:MM:SS][target][LEVEL] message, in UTC.
#include <fmt/format.h>

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace orvane::log {

enum class Level { trace, debug, info, warn, error };

inline constexpr std::string_view kLib = "orvane_lib";
inline constexpr std::string_view kLive = "orvane_lib::live";
inline constexpr std::string_view kOverlay = "orvane_lib::overlay";
inline constexpr std::string_view kConfig = "orvane_lib::config";
inline constexpr std::string_view kReport = "orvane_lib::report";
inline constexpr std::string_view kVoiceAudio = "orvane_lib::voice::audio";

struct Options {
    std::size_t max_file_bytes = 2'000'000;
    std::size_t rotated_files = 5;
    bool to_stdout = true;
    Level level = Level::info;
};

// Opens logs_dir/orvane.log. The folder must exist and be the user's own (the platform's files
// make it); a link, FIFO or device in the file's place, or a file of another user, is refused,
// never written through or waited on. Until then lines go to standard output only. Returns false
// when the file cannot be opened; standard output keeps working.
bool init(const std::filesystem::path& logs_dir, const Options& options = {});

// Keeps the lines written from now until init opens the file, which then begins with them (up to
// a cap): what a start logs before its log folder is known still reaches the log.
void hold_until_init();

// Drops the file sink and returns to standard output only (tests, shutdown).
void shutdown();

bool enabled(Level level);
// Standard output never makes the caller wait: what a full pipe or a paused terminal cannot take
// is dropped. The file gets each line at once.
void write(Level level, std::string_view target, std::string_view message);
// Nothing is held back (each line is written through); kept for closing down's order.
void flush();

// The longest message one line carries; a longer one is cut on a character boundary and marked.
inline constexpr std::size_t kMaxMessageBytes = 8 * 1024;

// The message as a line carries it: control characters escaped (a newline becomes `\n`) and the
// Unicode line breaks U+0085, U+2028 and U+2029 written as `\u0085`, `\u2028`, `\u2029`, so no
// text can pass for a line of its own, and cut to kMaxMessageBytes.
std::string sanitize_message(std::string_view message);

// The text of one line without its newline, as the file holds it. `unix_seconds` is UTC.
std::string format_line(long long unix_seconds, std::string_view target, Level level, std::string_view message);

template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    if (enabled(Level::error)) write(Level::error, target, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    if (enabled(Level::warn)) write(Level::warn, target, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    if (enabled(Level::info)) write(Level::info, target, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    if (enabled(Level::debug)) write(Level::debug, target, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace orvane::log
