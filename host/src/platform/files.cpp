/*
 * Reads, lists, writes and removes files so that a name swapped for a link or another file in the
 * meantime does little harm. A file to be read, or a folder, is opened first and its owner and
 * type are then checked on the descriptor, not on the name. Paths below a `within` folder are
 * walked one part at a time, each opened relative to the folder before it. Writes fill a temporary
 * file beside the target and rename it into place; an executable is replaced the same way, and a
 * separate call then runs it in this process.
 */
#include "platform/files.hpp"
#include "platform/web_processes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvane::platform {

namespace {

std::string errno_text(std::string_view what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

bool write_all(int fd, std::string_view bytes) {
    // A write may take only part of the bytes, so what was taken is dropped from the front and the
    // rest is offered again. A result of 0 counts as failure, which keeps the loop from spinning.
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool same_content(const std::filesystem::path& file, std::string_view bytes) {
    // The expected size is the cap: a longer file is refused as too large and a shorter one fails
    // the comparison.
    auto back = read_regular_file(file, bytes.size());
    return back && *back == bytes;
}

// Sixteen hex digits from the kernel's random source; the counter and the time where it has
// none to give, so a name is still never reused within the process.
std::string unpredictable_suffix() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t value = 0;
    // GRND_NONBLOCK keeps this from waiting when the random source is not ready yet.
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        value = (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1) ^
                static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    // Filled from the right, four bits at a time: a value of 0x2f gives fourteen zeros and then
    // 2f.
    for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kHex[value & 0xf];
    return out;
}

// Closes a descriptor on every path out.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // Takes the other's descriptor and closes the one held until now. The folder walks below rely
    // on this: assigning the child to `dir` closes its parent, so only one level stays open
    // between steps.
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now and reports the close's error (a delayed write error shows up here).
    int close() {
        const int fd = std::exchange(fd_, -1);
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int fd_;
};

FileError system_error(int code) {
    switch (code) {
        case ENOENT:
        // A file stands where a folder on the way was expected, so nothing can exist by the full
        // name.
        case ENOTDIR: return {FileRefusal::missing, code};
        // What an open with O_NOFOLLOW answers when the last part is a link.
        case ELOOP: return {FileRefusal::link, code};
        case ENXIO: return {FileRefusal::not_regular, code};  // a socket
        case EFBIG: return {FileRefusal::too_large, code};
        default: return {FileRefusal::failed, code};
    }
}

// The refusal of a failed open of `path`: a link met with O_DIRECTORY answers ENOTDIR, and a file
// where a folder was asked for does too; lstat tells them apart.
FileError open_error(int dir_fd, const char* name, int code, bool want_folder) {
    // The code comes in as an argument because fstatat may overwrite errno. If the entry itself
    // cannot be examined, the general mapping below applies and ENOTDIR reads as missing.
    if (code == ENOTDIR && want_folder) {
        struct stat st {};
        if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            return S_ISLNK(st.st_mode) ? FileError{FileRefusal::link, ELOOP} : FileError{FileRefusal::not_regular, code};
        }
    }
    return system_error(code);
}

// A folder opened without following a link in its last part.
std::expected<Fd, FileError> open_folder_at(int dir_fd, const char* name) {
    // O_NOFOLLOW guards the last part only; links earlier in `name` are still followed. A caller
    // that must refuse those too passes one part at a time.
    Fd fd(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(open_error(dir_fd, name, errno, true));
    return fd;
}

// `path` relative to `within` when it lies inside it, below it and without a "..".
std::optional<std::filesystem::path> relative_inside(const std::filesystem::path& path,
                                                     const std::filesystem::path& within) {
    // Works on the text alone, without asking the disk. Within /data, the path /data/a/../b/c
    // gives b/c; /data itself gives "." and /other gives "../other", and both are refused. A
    // trailing slash leaves an empty last part, which is refused as well.
    std::filesystem::path relative = path.lexically_normal().lexically_relative(within.lexically_normal());
    if (relative.empty() || relative.is_absolute()) return std::nullopt;
    for (const auto& part : relative) {
        if (part == ".." || part == "." || part.empty()) return std::nullopt;
    }
    return relative;
}

// `path` opened for reading as read_file describes, before its type and size are checked.
std::expected<Fd, FileError> open_for_reading(const std::filesystem::path& path, const std::filesystem::path& within) {
    // O_NONBLOCK makes the open of a FIFO without a writer return at once, so that the caller's
    // type check can refuse it. O_NOCTTY keeps a terminal from becoming the controlling one.
    constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (within.empty()) {
        Fd fd(::open(path.c_str(), kFileFlags));
        if (!fd.valid()) return std::unexpected(system_error(errno));
        return fd;
    }
    const auto relative = relative_inside(path, within);
    if (!relative) return std::unexpected(FileError{FileRefusal::failed, EINVAL});
    auto folder = open_folder_at(AT_FDCWD, within.c_str());
    if (!folder) return std::unexpected(folder.error());
    Fd dir = std::move(*folder);
    std::vector<std::filesystem::path> parts(relative->begin(), relative->end());
    // Opens every part but the last as a folder: for a/b/c.txt, a, then b inside it, and c.txt is
    // left for the open after the loop. Since each step starts from an open descriptor, renaming a
    // folder already passed cannot redirect the walk. A single part skips the loop, and
    // relative_inside never gives an empty path, so back() is valid.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto next = open_folder_at(dir.get(), parts[i].c_str());
        if (!next) return std::unexpected(next.error());
        dir = std::move(*next);
    }
    Fd fd(::openat(dir.get(), parts.back().c_str(), kFileFlags));
    if (!fd.valid()) return std::unexpected(system_error(errno));
    return fd;
}

// Up to `count` bytes from `offset`; fewer only at the end of the file.
std::expected<std::string, FileError> read_up_to(int fd, off_t offset, std::size_t count) {
    std::string out;
    char buf[16384];
    while (out.size() < count) {
        // For a count of 20000 the first round asks for 16384 bytes and, if it gets them all, the
        // next for 3616. A short read is not taken for the end; only a read of 0 is.
        const std::size_t want = std::min(sizeof buf, count - out.size());
        const ssize_t n = ::pread(fd, buf, want, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_error(errno));
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        offset += n;
    }
    return out;
}

bool fsync_retrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// The rename changes the folder, not the file, so flushing the file alone may not keep the new
// name through a power loss. A bare file name has an empty parent path, which stands for the
// current folder.
void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync_retrying(fd);
    ::close(fd);
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                                                       AtomicWrite options) {
    const bool fixed = !options.temp_name.empty();
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // For settings.json the drawn name is .settings.json.tmp- and sixteen hex digits; each call
    // draws anew, which the retries below depend on.
    auto temp_path = [&] {
        return file.parent_path() /
               (fixed ? options.temp_name : "." + file.filename().string() + ".tmp-" + unpredictable_suffix());
    };
    std::filesystem::path temp = temp_path();
    // A fixed name may hold a leftover of an interrupted write, or a link someone planted there:
    // the name is removed (never what it points to) and the file made anew, never through a link.
    if (fixed) ::unlink(temp.c_str());
    // O_EXCL makes the open fail when anything has the name, even a dangling link, so the bytes
    // only ever go into a file made by this call.
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(temp.c_str(), kCreate, options.mode);
    // A name of its own is drawn again on the (unlikely) meeting with one already there.
    for (int tries = 0; fd < 0 && errno == EEXIST && !fixed && tries < 8; ++tries) {
        temp = temp_path();
        fd = ::open(temp.c_str(), kCreate, options.mode);
    }
    auto note = [&options](int code) {
        if (options.error_code) *options.error_code = code;
    };
    if (fd < 0) {
        note(errno);
        return std::unexpected(errno_text("cannot create", temp));
    }
    // The first failure is kept and every later step except the close is skipped. The order
    // matters: content and mode are complete and flushed before the rename, so the target's name
    // never shows a partial file or one with a narrower mode. For example, 0755 under a umask of
    // 077 is created as 0700 and widened by fchmod.
    std::string failure;
    int code = 0;
    if (!write_all(fd, bytes)) {
        failure = errno_text("cannot write", temp), code = errno;
    } else if (::fchmod(fd, options.mode) != 0) {  // the mode of open() is narrowed by the umask
        failure = errno_text("cannot set the mode of", temp), code = errno;
    } else if (!fsync_retrying(fd)) {
        failure = errno_text("cannot flush", temp), code = errno;
    }
    // Runs after a failure too, so the descriptor does not leak, but its own error counts only
    // when nothing failed earlier.
    if (::close(fd) != 0 && failure.empty()) failure = errno_text("cannot close", temp), code = errno;
    // Reads back by name after the close. A mismatch, or a copy that cannot be read, is no system
    // error of its own, so `code` stays 0.
    if (failure.empty() && options.verify && !same_content(temp, bytes))
        failure = "the written copy " + temp.string() + " differs from the data";
    if (failure.empty() && options.before_rename) options.before_rename();
    // The point of no return: the new content is in place from here on, and a reader that has the
    // old file open keeps the old content.
    if (failure.empty() && ::rename(temp.c_str(), file.c_str()) != 0) failure = errno_text("cannot replace", file), code = errno;
    if (!failure.empty()) {
        // Reports the saved code rather than errno, which the clean-up may change.
        note(code);
        ::unlink(temp.c_str());
        return std::unexpected(failure);
    }
    sync_folder(file.parent_path());
    return {};
}

std::string describe(const FileError& error) {
    switch (error.refusal) {
        case FileRefusal::missing: return "not found";
        case FileRefusal::link: return "a link";
        case FileRefusal::not_regular: return "not a regular file or folder";
        case FileRefusal::not_owned: return "owned by another user";
        case FileRefusal::too_large: return "larger than allowed";
        // Says nothing by itself, so the system's text for the code is used; a path outside
        // `within`, for example, carries EINVAL.
        case FileRefusal::failed: break;
    }
    return error.code ? std::strerror(error.code) : "unreadable";
}

std::expected<std::string, FileError> read_file(const std::filesystem::path& path, ReadLimit limit) {
    auto opened = open_for_reading(path, limit.within);
    if (!opened) return std::unexpected(opened.error());
    const int fd = opened->get();
    struct stat st {};
    // The type, owner and size come from the open descriptor, so they belong to the very file that
    // is read even if the name has been given to another since.
    if (::fstat(fd, &st) != 0) return std::unexpected(system_error(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(FileError{FileRefusal::not_regular, EINVAL});
    if (!limit.any_owner && st.st_uid != ::getuid()) return std::unexpected(FileError{FileRefusal::not_owned, EPERM});
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > limit.max_bytes && !limit.tail) return std::unexpected(FileError{FileRefusal::too_large, EFBIG});
    if (limit.tail) {
        // Only the tail is read, and never more than the cap however fast the file grows.
        const off_t start = size > limit.max_bytes ? static_cast<off_t>(size - limit.max_bytes) : 0;
        return read_up_to(fd, start, limit.max_bytes);
    }
    // One byte past the cap tells a file that grew while it was read.
    auto bytes = read_up_to(fd, 0, limit.max_bytes + 1);
    // Also what holds the cap for entries under /proc, which commonly report a size of 0 and so
    // pass the check above.
    if (bytes && bytes->size() > limit.max_bytes) return std::unexpected(FileError{FileRefusal::too_large, EFBIG});
    return bytes;
}

std::expected<std::string, FileError> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
    return read_file(path, {.max_bytes = max_bytes});
}

std::expected<std::vector<FolderEntry>, FileError> list_folder(const std::filesystem::path& folder, bool folders) {
    auto opened = open_folder_at(AT_FDCWD, folder.c_str());
    if (!opened) return std::unexpected(opened.error());
    struct stat self {};
    if (::fstat(opened->get(), &self) != 0) return std::unexpected(system_error(errno));
    if (self.st_uid != ::getuid()) return std::unexpected(FileError{FileRefusal::not_owned, EPERM});
    // Lists through the descriptor just checked instead of opening the path again. If fdopendir
    // fails, `opened` still owns the descriptor and closes it; it is released only on success, as
    // closedir would otherwise be followed by a second close.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(opened->get()), &::closedir);
    if (!dir) return std::unexpected(system_error(errno));
    (void)opened->release();  // the DIR owns it now
    std::vector<FolderEntry> out;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call, also after a `continue`, because a failed fstatat in the body
    // would otherwise pass for a failed listing.
    for (errno = 0; const dirent* entry = ::readdir(dir.get()); errno = 0) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // An entry removed since readdir named it is passed over and does not fail the listing.
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (st.st_uid != ::getuid()) continue;
        const bool is_folder = S_ISDIR(st.st_mode);
        if (!S_ISREG(st.st_mode) && !(folders && is_folder)) continue;
        // Folders are exempt because many file systems count their subfolders as links to them.
        if (!is_folder && st.st_nlink != 1) continue;
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        out.push_back({folder / entry->d_name, is_folder, modified, static_cast<std::uint64_t>(st.st_size)});
    }
    if (errno != 0) return std::unexpected(system_error(errno));
    std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
    return out;
}

std::expected<void, FileError> remove_file_in(const std::filesystem::path& folder, const std::filesystem::path& name) {
    // The name must be a single part: a/b or an absolute path would let unlinkat reach outside the
    // opened folder.
    if (name.empty() || name.has_parent_path() || name == "." || name == "..")
        return std::unexpected(FileError{FileRefusal::failed, EINVAL});
    auto opened = open_folder_at(AT_FDCWD, folder.c_str());
    if (!opened) return std::unexpected(opened.error());
    // Without AT_REMOVEDIR this refuses to remove a folder, even an empty one.
    if (::unlinkat(opened->get(), name.c_str(), 0) != 0) return std::unexpected(system_error(errno));
    return {};
}

namespace {

// The folder open as `fd`, checked to be the user's own and narrowed to 0700.
std::expected<void, FileError> keep_private(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(system_error(errno));
    if (st.st_uid != ::getuid()) return std::unexpected(FileError{FileRefusal::not_owned, EPERM});
    // Only access for group and others triggers the change: 0755 & 077 is 055, so the mode becomes
    // 0700, while 0700 or 0500 stays as it is. The owner is checked first, so another user's
    // folder is never altered.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) return std::unexpected(system_error(errno));
    return {};
}

}  // namespace

std::expected<void, FileError> make_private_folder(const std::filesystem::path& folder,
                                                   const std::filesystem::path& within) {
    if (within.empty()) {
        std::error_code ec;
        // The error is dropped because a parent that could not be made lets the mkdir below fail,
        // and that reason is returned. Parents get the default mode and are not checked; only
        // `folder` itself is made private.
        if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
        // EEXIST does not say what exists. The open that follows decides, since it accepts a real
        // folder and refuses a link or a file.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(system_error(errno));
        auto opened = open_folder_at(AT_FDCWD, folder.c_str());
        if (!opened) return std::unexpected(opened.error());
        return keep_private(opened->get());
    }
    const auto relative = relative_inside(folder, within);
    if (!relative) return std::unexpected(FileError{FileRefusal::failed, EINVAL});
    auto base = open_folder_at(AT_FDCWD, within.c_str());
    if (!base) return std::unexpected(base.error());
    Fd dir = std::move(*base);
    // `within` must exist already and keeps its mode; only the parts below it are made and
    // narrowed. For a/b, a is made, opened and checked before b is made inside it. A failure part
    // way leaves the folders made so far.
    for (const auto& part : *relative) {
        if (::mkdirat(dir.get(), part.c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(system_error(errno));
        auto next = open_folder_at(dir.get(), part.c_str());
        if (!next) return std::unexpected(next.error());
        if (auto kept = keep_private(next->get()); !kept) return kept;
        dir = std::move(*next);
    }
    return {};
}

std::expected<void, std::string> replace_executable(const std::filesystem::path& path, std::string_view bytes) {
    struct stat info {};
    // The mode has to be read before the old file is replaced. A missing file fails here, so this
    // never installs an executable where there was none.
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(errno_text("cannot read", path));
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100755 gives 0755.
    return write_file_atomically(path, bytes, {.mode = static_cast<mode_t>(info.st_mode & 07777), .verify = true});
}

std::string exec_in_place(const std::filesystem::path& path) {
    // The kernel caps a command line at a few megabytes.
    std::string cmdline = read_regular_file("/proc/self/cmdline", 16 * 1024 * 1024).value_or("");
    std::vector<std::string> args;
    // Each argument ends with a zero byte. Empty arguments in the middle are kept, and the final
    // zero adds none, because `start` then equals the size and the loop ends.
    for (std::size_t start = 0; start < cmdline.size();) {
        std::size_t end = cmdline.find('\0', start);
        if (end == std::string::npos) end = cmdline.size();
        args.emplace_back(cmdline.substr(start, end - start));
        start = end + 1;
    }
    // With no readable command line the new image still needs an argv[0], so it gets the path.
    if (args.empty()) args.push_back(path.string());
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, which must stay unchanged until execv.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The web engine's helpers end with this image: the new one would never collect them.
    end_web_processes(std::chrono::seconds(2));
    ::execv(path.c_str(), argv.data());
    // Reached only when execv failed. This process then goes on, but its web helpers have already
    // been told to end.
    return errno_text("cannot start", path);
}

}  // namespace orvane::platform
