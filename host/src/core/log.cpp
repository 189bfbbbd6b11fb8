#include "core/log.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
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

// One file sink with size rotation: orvane.log, then orvane.log.1 (newest) .. orvane.log.N. The
// folder is held open, and every name in it is opened, renamed and removed through it, never
// through a link: a link planted as the folder or the file leads nowhere.
class FileSink {
public:
    bool open(const fs::path& dir, const Options& options) {
        close();
        options_ = options;
        // The folder is made, narrowed to the user, by the platform's files before the log opens.
        dir_fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (dir_fd_ < 0 || ::fstat(dir_fd_, &st) != 0 || st.st_uid != ::getuid()) {
            close();
            return false;
        }
        if (!reopen()) {
            close();
            return false;
        }
        return true;
    }

    void close() {
        if (file_fd_ >= 0) ::close(file_fd_);
        if (dir_fd_ >= 0) ::close(dir_fd_);
        file_fd_ = dir_fd_ = -1;
    }

    bool is_open() const { return file_fd_ >= 0; }

    void write(std::string_view line) {
        if (file_fd_ < 0) return;
        // Rotate before the line would carry the file past its limit, not after.
        if (size_ > 0 && size_ + line.size() > options_.max_file_bytes) rotate();
        if (file_fd_ < 0) return;
        // Written straight to the file: every line is in it at once, so a log read while the
        // program runs, or after it was killed, is complete.
        while (!line.empty()) {
            const ssize_t n = ::write(file_fd_, line.data(), line.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            line.remove_prefix(static_cast<std::size_t>(n));
            size_ += static_cast<std::size_t>(n);
        }
    }

private:
    static std::string rotated(std::size_t n) { return std::string(kFileName) + "." + std::to_string(n); }

    void rotate() {
        if (file_fd_ >= 0) ::close(file_fd_);
        file_fd_ = -1;
        if (options_.rotated_files == 0) {
            ::unlinkat(dir_fd_, kFileName, 0);
        } else {
            ::unlinkat(dir_fd_, rotated(options_.rotated_files).c_str(), 0);
            for (std::size_t n = options_.rotated_files; n > 1; --n)
                ::renameat(dir_fd_, rotated(n - 1).c_str(), dir_fd_, rotated(n).c_str());
            ::renameat(dir_fd_, kFileName, dir_fd_, rotated(1).c_str());
        }
        reopen();
    }

    // Appends to orvane.log, owner-only. Opened without following a link and without waiting (a
    // FIFO planted in its place is never waited on), and kept only when it is a regular file of
    // the user's with no other name: the log tells about the user's account.
    bool reopen() {
        const int fd = ::openat(dir_fd_, kFileName,
                                O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0) return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || st.st_nlink != 1) {
            ::close(fd);
            return false;
        }
        if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
        file_fd_ = fd;
        size_ = static_cast<std::size_t>(st.st_size);
        return true;
    }

    static constexpr const char* kFileName = "orvane.log";
    Options options_;
    int dir_fd_ = -1;
    int file_fd_ = -1;
    std::size_t size_ = 0;
};

// Standard output, written without ever waiting: a pipe nobody reads or a terminal paused with
// Ctrl-S takes what it has room for, and the rest of the line is dropped. A pipe, FIFO or terminal
// is opened anew (through /proc) with O_NONBLOCK, so the flag stays on this program's own open
// file and never reaches the shell or the reader sharing the original; a socket is sent to with
// MSG_DONTWAIT; anything else (a regular file never makes a writer wait) is written as it is.
class StdoutSink {
public:
    void write(std::string_view line) {
        if (!chosen_) choose();
        while (!line.empty()) {
            ssize_t n = socket_ ? ::send(fd_, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                                : ::write(fd_, line.data(), line.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            line.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // Looked at afresh at the next line (tests that point standard output elsewhere).
    void reset() {
        if (fd_ > STDOUT_FILENO) ::close(fd_);
        fd_ = STDOUT_FILENO;
        chosen_ = socket_ = false;
    }

private:
    void choose() {
        chosen_ = true;
        struct stat st {};
        if (::fstat(STDOUT_FILENO, &st) != 0) return;
        if (S_ISSOCK(st.st_mode)) {
            socket_ = true;
        } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
            const int fd = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                fd_ = fd;
            } else if (::fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK) {
                // Already not blocking.
            } else {
                fd_ = -1;  // nothing written rather than a wait that may never end
            }
        }
    }

    bool chosen_ = false;
    bool socket_ = false;
    int fd_ = STDOUT_FILENO;
};

// Lines logged before the file is open (a start logs before its log folder is known), for the
// file to begin with once it opens.
struct HeldLines {
    bool holding = false;
    std::string text;
    static constexpr std::size_t kMaxBytes = 256 * 1024;
    void add(std::string_view line) {
        if (holding && text.size() + line.size() <= kMaxBytes) text += line;
    }
    void drop() {
        holding = false;
        text.clear();
        text.shrink_to_fit();
    }
};

struct Facility {
    std::mutex lock;
    FileSink file;
    StdoutSink out;
    HeldLines held;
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
    // The date by the calendar's arithmetic, not the C library's: its first conversion reads the
    // time zone named by TZ, which the log's UTC lines never need.
    using namespace std::chrono;
    const sys_seconds at{seconds(unix_seconds)};
    const auto day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count(), target, level_name(level), message);
}

bool init(const fs::path& logs_dir, const Options& options) {
    auto& f = facility();
    std::lock_guard lock(f.lock);
    f.to_stdout = options.to_stdout;
    f.level.store(static_cast<int>(options.level));
    const bool opened = f.file.open(logs_dir, options);
    if (opened) f.file.write(f.held.text);
    f.held.drop();
    return opened;
}

void hold_until_init() {
    auto& f = facility();
    std::lock_guard lock(f.lock);
    if (!f.file.is_open()) f.held.holding = true;
}

void shutdown() {
    auto& f = facility();
    std::lock_guard lock(f.lock);
    f.file.close();
    f.out.reset();
    f.held.drop();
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
    if (f.to_stdout) f.out.write(line);
    f.file.write(line);
    f.held.add(line);
}

void flush() {
    // Every line is written through at once: nothing waits in a buffer.
}

}  // namespace orvane::log
