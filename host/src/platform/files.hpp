#pragma once
// Whole-file writes that a reader never sees half done, and the program's replacement of its own
// executable followed by a restart.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orvane::platform {

struct AtomicWrite {
    mode_t mode = 0600;
    // Reads the written temporary file back and compares it with `bytes` before the rename.
    bool verify = false;
    // A fixed name for the temporary file beside `file`, for a file with one writer at a time;
    // empty: a name of its own per call.
    std::string temp_name;
    // Runs once the temporary file is complete and on disk, just before the rename.
    std::function<void()> before_rename;
    // On failure, receives the system's error code (0 when the failure has none), for a caller
    // whose message names only the system's reason.
    int* error_code = nullptr;
};

// Writes `bytes` to a temporary file beside `file` (by default a name of its own per call, so
// concurrent writers never share one), flushes it to disk, renames it over `file` and flushes the
// folder (whose failure does not fail the write: the file is in place).
// The folder must exist. A reader finds the old content or the whole new one; on failure `file`
// is unchanged and the temporary file removed.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                                                       AtomicWrite options = {});

// The whole of a regular file, read without following a link and never past `max_bytes`; the errno
// of the first failure otherwise. A FIFO, a device or a link fails (EINVAL, ELOOP) without a byte
// read or a wait, and a larger file fails with EFBIG.
std::expected<std::string, int> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// Replaces the executable at `path` with `bytes` atomically, keeping its permission bits.
std::expected<void, std::string> replace_executable(const std::filesystem::path& path, std::string_view bytes);

// Runs `path` in place of this process with this process's arguments (from /proc/self/cmdline).
// Descriptors opened close-on-exec (the single-instance socket among them) are released, so the
// new image starts as a first instance. Returns only on failure, with the reason.
std::string exec_in_place(const std::filesystem::path& path);

}  // namespace orvane::platform
