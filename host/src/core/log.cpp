#include "core/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>

namespace orvane::log {
namespace fs = std::filesystem;

namespace {

std::string_view level_name(Level level) {
    switch (level) {
        case Level::trace: return "TRACE";
        case Level::debug: return "DEBUG";
        case Level::info: return "INFO";
        case Level::warn: return "WARN";
        case Level::error: return "ERROR";
    }
    return "INFO";
}

// One file sink with size rotation: orvane.log, then orvane.log.1 (newest) .. orvane.log.N.
class FileSink {
public:
    bool open(const fs::path& dir, const Options& options) {
        close();
        std::error_code ec;
        fs::create_directories(dir, ec);
        // The log tells about the user's account: like the rest of the data, only the user reads it.
        struct stat st {};
        if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 077) != 0)
            ::chmod(dir.c_str(), 0700);
        path_ = dir / "orvane.log";
        options_ = options;
        if (!reopen()) return false;
        size_ = static_cast<std::size_t>(fs::file_size(path_, ec));
        if (ec) size_ = 0;
        return true;
    }

    void close() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }

    bool is_open() const { return file_ != nullptr; }

    void write(std::string_view line) {
        if (!file_) return;
        // Rotate before the line would carry the file past its limit, not after.
        if (size_ > 0 && size_ + line.size() > options_.max_file_bytes) rotate();
        if (!file_) return;
        std::fwrite(line.data(), 1, line.size(), file_);
        size_ += line.size();
    }

    void flush() {
        if (file_) std::fflush(file_);
    }

private:
    fs::path rotated(std::size_t n) const {
        auto p = path_;
        p += "." + std::to_string(n);
        return p;
    }

    void rotate() {
        close();
        std::error_code ec;
        if (options_.rotated_files == 0) {
            fs::remove(path_, ec);
        } else {
            fs::remove(rotated(options_.rotated_files), ec);
            for (std::size_t n = options_.rotated_files; n > 1; --n) fs::rename(rotated(n - 1), rotated(n), ec);
            fs::rename(path_, rotated(1), ec);
        }
        reopen();
        size_ = 0;
    }

    // Appends to orvane.log, owner-only, never through a link planted in its place.
    bool reopen() {
        int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0) return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
        file_ = ::fdopen(fd, "ab");
        if (!file_) ::close(fd);
        return file_ != nullptr;
    }

    fs::path path_;
    Options options_;
    std::FILE* file_ = nullptr;
    std::size_t size_ = 0;
};

struct Facility {
    std::mutex lock;
    FileSink file;
    bool to_stdout = true;
    std::atomic<int> level{static_cast<int>(Level::info)};
};

Facility& facility() {
    static Facility* f = new Facility;  // never destroyed: threads may log during exit
    return *f;
}

}  // namespace

std::string sanitize_message(std::string_view message) {
    static constexpr std::string_view kCutMark = "…[cut]";
    std::string out;
    out.reserve(std::min(message.size(), kMaxMessageBytes) + 8);
    for (std::size_t i = 0; i < message.size(); ++i) {
        const auto c = static_cast<unsigned char>(message[i]);
        std::string_view piece(&message[i], 1);
        char escaped[5];
        // The Unicode line breaks (NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR): some viewers start a
        // new line at each, which would let a message forge a log line.
        const auto next = [&](std::size_t k) {
            return i + k < message.size() ? static_cast<unsigned char>(message[i + k]) : 0u;
        };
        std::size_t skip = 0;
        if (c == 0xC2 && next(1) == 0x85) {
            piece = "\\u0085", skip = 1;
        } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
            piece = next(2) == 0xA8 ? "\\u2028" : "\\u2029", skip = 2;
        } else if (c == '\n') {
            piece = "\\n";
        } else if (c == '\r') {
            piece = "\\r";
        } else if (c == '\t') {
            piece = "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            piece = std::string_view(escaped, 4);
        }
        if (out.size() + piece.size() > kMaxMessageBytes) {
            // Cut on a character boundary: never leave half of a UTF-8 sequence before the mark.
            while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
            if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
            out += kCutMark;
            return out;
        }
        out += piece;
        i += skip;
    }
    return out;
}

std::string format_line(long long unix_seconds, std::string_view target, Level level, std::string_view message) {
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, target, level_name(level), message);
}

bool init(const fs::path& logs_dir, const Options& options) {
    auto& f = facility();
    std::lock_guard lock(f.lock);
    f.to_stdout = options.to_stdout;
    f.level.store(static_cast<int>(options.level));
    return f.file.open(logs_dir, options);
}

void shutdown() {
    auto& f = facility();
    std::lock_guard lock(f.lock);
    f.file.close();
    f.to_stdout = true;
    f.level.store(static_cast<int>(Level::info));
}

bool enabled(Level level) { return static_cast<int>(level) >= facility().level.load(std::memory_order_relaxed); }

void write(Level level, std::string_view target, std::string_view message) {
    if (!enabled(level)) return;
    auto now = std::chrono::system_clock::now();
    auto secs = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    std::string line = format_line(secs, target, level, sanitize_message(message));
    line += '\n';
    auto& f = facility();
    std::lock_guard lock(f.lock);
    if (f.to_stdout) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    f.file.write(line);
    // The program logs little: every line reaches the file at once, so a log read while the
    // program runs, or after it was killed, is complete.
    f.file.flush();
}

void flush() {
    auto& f = facility();
    std::lock_guard lock(f.lock);
    std::fflush(stdout);
    f.file.flush();
}

}  // namespace orvane::log
