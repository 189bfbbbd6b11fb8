#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace orvane::platform {

namespace {

std::string errno_text(std::string_view what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool same_content(const std::filesystem::path& file, std::string_view bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !in.bad() && back == bytes;
}

bool fsync_retrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync_retrying(fd);
    ::close(fd);
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                                                       AtomicWrite options) {
    static std::atomic<unsigned> counter{0};
    const bool fixed = !options.temp_name.empty();
    std::filesystem::path temp =
        file.parent_path() / (fixed ? options.temp_name
                                    : "." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(counter.fetch_add(1)));
    // A fixed name may hold a leftover of an interrupted write, or a link someone planted there:
    // the name is removed (never what it points to) and the file made anew, never through a link.
    if (fixed) ::unlink(temp.c_str());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, options.mode);
    auto note = [&options](int code) {
        if (options.error_code) *options.error_code = code;
    };
    if (fd < 0) {
        note(errno);
        return std::unexpected(errno_text("cannot create", temp));
    }
    std::string failure;
    int code = 0;
    if (!write_all(fd, bytes)) {
        failure = errno_text("cannot write", temp), code = errno;
    } else if (::fchmod(fd, options.mode) != 0) {  // the mode of open() is narrowed by the umask
        failure = errno_text("cannot set the mode of", temp), code = errno;
    } else if (!fsync_retrying(fd)) {
        failure = errno_text("cannot flush", temp), code = errno;
    }
    if (::close(fd) != 0 && failure.empty()) failure = errno_text("cannot close", temp), code = errno;
    if (failure.empty() && options.verify && !same_content(temp, bytes))
        failure = "the written copy " + temp.string() + " differs from the data";
    if (failure.empty() && options.before_rename) options.before_rename();
    if (failure.empty() && ::rename(temp.c_str(), file.c_str()) != 0) failure = errno_text("cannot replace", file), code = errno;
    if (!failure.empty()) {
        note(code);
        ::unlink(temp.c_str());
        return std::unexpected(failure);
    }
    sync_folder(file.parent_path());
    return {};
}

std::expected<std::string, int> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::unexpected(errno);
    auto read_all = [&]() -> std::expected<std::string, int> {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return std::unexpected(errno);
        if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);
        if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return std::unexpected(EFBIG);
        std::string out;
        char buf[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(errno);
            }
            if (n == 0) return out;
            out.append(buf, static_cast<std::size_t>(n));
            if (out.size() > max_bytes) return std::unexpected(EFBIG);
        }
    };
    auto out = read_all();
    ::close(fd);
    return out;
}

std::expected<void, std::string> replace_executable(const std::filesystem::path& path, std::string_view bytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(errno_text("cannot read", path));
    return write_file_atomically(path, bytes, {.mode = static_cast<mode_t>(info.st_mode & 07777), .verify = true});
}

std::string exec_in_place(const std::filesystem::path& path) {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (std::size_t start = 0; start < cmdline.size();) {
        std::size_t end = cmdline.find('\0', start);
        if (end == std::string::npos) end = cmdline.size();
        args.emplace_back(cmdline.substr(start, end - start));
        start = end + 1;
    }
    if (args.empty()) args.push_back(path.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    return errno_text("cannot start", path);
}

}  // namespace orvane::platform
