#pragma once
// Whole-file writes that a reader never sees half done, and the program's replacement of its own
// executable followed by a restart.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

struct AtomicWrite {
    mode_t mode = 0600;
    // Reads the written temporary file back and compares it with `bytes` before the rename.
    bool verify = false;
    // A fixed name for the temporary file beside `file`, for a file with one writer at a time;
    // empty: an unpredictable name of its own per call, which nothing planted ahead can take.
    std::string temp_name;
    // Runs once the temporary file is complete and on disk, just before the rename.
    std::function<void()> before_rename;
    // On failure, receives the system's error code (0 when the failure has none), for a caller
    // whose message names only the system's reason.
    int* error_code = nullptr;
};

// Writes `bytes` to a temporary file beside `file` (by default an unpredictable name of its own per
// call, so concurrent writers never share one and nothing planted can be in the way), flushes it to disk, renames it over `file` and flushes the
// folder (whose failure does not fail the write: the file is in place).
// The folder must exist. A reader finds the old content or the whole new one; on failure `file`
// is unchanged and the temporary file removed.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                                                       AtomicWrite options = {});

// Why a file or a folder was not read.
enum class FileRefusal {
    missing,      // nothing by that name
    link,         // a link stands where the file or folder itself is read
    not_regular,  // a folder, FIFO, device or socket where a regular file is read (or not a folder)
    not_owned,    // a file or folder of another user
    too_large,    // longer than the cap the caller stated
    failed,       // the system refused: `code` says why
};

struct FileError {
    FileRefusal refusal = FileRefusal::failed;
    int code = 0;  // the errno, where the system gave one
    bool operator==(const FileError&) const = default;
};

// A short English reason for the log ("a link", "larger than the cap", the system's text...).
std::string describe(const FileError& error);

struct ReadLimit {
    // The most bytes read, whatever the file.
    std::size_t max_bytes = 0;
    // A longer file gives its last `max_bytes` (a log that other programs keep writing) instead
    // of being refused.
    bool tail = false;
    // When set, the file lies inside this folder and none of the folders between them may be a
    // link either: a link planted in a folder the program keeps never leads out of it.
    std::filesystem::path within;
    // The file may belong to anyone: a system file (the OS release, the configuration installed
    // beside the executable) or another process's entry under /proc. Otherwise it must be the
    // user's own, as everything the program and the user's game write is: a file another user
    // left in the data folder (credentials, settings) is refused, never believed.
    bool any_owner = false;
};

// The bytes of a regular file, opened with O_NOFOLLOW|O_NONBLOCK|O_CLOEXEC and checked with fstat
// before a byte is read: a link, FIFO, device, folder, a file of another user (unless the caller
// allows any owner) or a file past the cap is refused at once, never waited on.
std::expected<std::string, FileError> read_file(const std::filesystem::path& path, ReadLimit limit);

// The whole of a regular file of the user's own of at most `max_bytes`; see read_file.
std::expected<std::string, FileError> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

struct FolderEntry {
    std::filesystem::path path;
    bool folder = false;  // otherwise a regular file
    std::chrono::system_clock::time_point modified;
    std::uint64_t size = 0;
};

// The regular files (and, with `folders`, the folders) that the user owns directly inside
// `folder`, sorted by name. The folder itself is opened without following a link and must be the
// user's own; its links, FIFOs, devices, anything of another user and a file with more than one
// link (a hard link shares its content with a file elsewhere) are passed over, never followed.
std::expected<std::vector<FolderEntry>, FileError> list_folder(const std::filesystem::path& folder,
                                                               bool folders = false);

// Removes the entry `name` directly inside `folder`, opened without following a link: the
// folder turned into a link since it was listed never has its target's entry removed. A link
// named `name` is removed itself, never what it points to.
std::expected<void, FileError> remove_file_in(const std::filesystem::path& folder, const std::filesystem::path& name);

// `folder` as a real folder of the user's, readable by the user alone: made (with its parents)
// when missing, its mode narrowed to 0700 otherwise. A link or anything else in its place is
// refused and left as it is. With `within` (a folder the program keeps, such as the data folder),
// every folder from there down to `folder` is made and checked the same way, none through a link.
std::expected<void, FileError> make_private_folder(const std::filesystem::path& folder,
                                                   const std::filesystem::path& within = {});

// Replaces the executable at `path` with `bytes` atomically, keeping its permission bits.
std::expected<void, std::string> replace_executable(const std::filesystem::path& path, std::string_view bytes);

// Runs `path` in place of this process with this process's arguments (from /proc/self/cmdline).
// Descriptors opened close-on-exec (the single-instance socket among them) are released, so the
// new image starts as a first instance; the web engine's helper processes are ended and
// collected first. Returns only on failure, with the reason.
std::string exec_in_place(const std::filesystem::path& path);

}  // namespace orvane::platform
