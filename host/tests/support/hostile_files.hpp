#pragma once
// What someone may plant where the program reads a file: a link out of the program's folder, a
// link to a device that never ends, a FIFO nobody writes to, a folder, a file past the reader's
// cap, and a file of another user. Each reader's test walks the table, and an `Outside` folder
// proves afterwards that nothing beyond the reader's own folder was read or touched.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace orvane::testing {

// A folder of the test's own, removed with everything in it.
class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-hostile-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void put_file(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder outside the reader's own, holding `target` (a file the reader would accept) and
// `folder` (a folder holding one such file); unchanged() tells whether it still holds exactly that.
class Outside {
public:
    explicit Outside(std::string valid) : valid_(std::move(valid)) {
        put_file(target(), valid_);
        put_file(folder() / "inside", valid_);
        std::filesystem::last_write_time(target(), std::filesystem::file_time_type::clock::now());
        before_ = snapshot();
    }
    std::filesystem::path target() const { return scratch_ / "target"; }
    std::filesystem::path folder() const { return scratch_ / "folder"; }
    const std::string& valid() const { return valid_; }

    // Every name under the folder with its content and mode, as it was made.
    bool unchanged() const { return snapshot() == before_; }

private:
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        for (auto& e : std::filesystem::recursive_directory_iterator(scratch_.path())) {
            struct stat st {};
            ::lstat(e.path().c_str(), &st);
            out[e.path().string()] = std::to_string(st.st_mode) + ":" +
                                     (e.is_regular_file() ? file_text(e.path()) : std::string());
        }
        return out;
    }

    Scratch scratch_;
    std::string valid_;
    std::map<std::string, std::string> before_;
};

struct HostileEntry {
    const char* name;
    // Plants the case at `at` (its folder exists).
    std::function<void(const std::filesystem::path& at, const Outside& outside)> plant;
    bool oversized = false;
};

// Another user's id for planted files: nobody's. Only root can give a file away, so the case of
// another user's file is planted only where the tests run as root (as they do in CI).
inline constexpr uid_t kOtherUser = 65534;
inline bool can_plant_other_users_files() { return ::geteuid() == 0 && ::getuid() != kOtherUser; }

// The cases; the oversized file holds `oversize` bytes (zeros, then the reader's valid content).
// Another user's file holds the reader's valid content: only its owner tells it apart.
inline std::vector<HostileEntry> hostile_entries(std::size_t oversize) {
    namespace fs = std::filesystem;
    std::vector<HostileEntry> entries = {
        {"a link out of its folder", [](const fs::path& at, const Outside& o) { fs::create_symlink(o.target(), at); }},
        {"a link to /dev/zero", [](const fs::path& at, const Outside&) { fs::create_symlink("/dev/zero", at); }},
        {"a FIFO",
         [](const fs::path& at, const Outside&) {
             if (::mkfifo(at.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
         }},
        {"a folder", [](const fs::path& at, const Outside&) { fs::create_directory(at); }},
        {"an oversized file",
         [oversize](const fs::path& at, const Outside& o) {
             // Sparse: line breaks' worth of holes, then the valid content.
             put_file(at, "");
             fs::resize_file(at, oversize > o.valid().size() ? oversize - o.valid().size() : 0);
             std::ofstream(at, std::ios::binary | std::ios::app) << o.valid();
         },
         true},
    };
    if (can_plant_other_users_files()) {
        entries.push_back({"a file of another user", [](const fs::path& at, const Outside& o) {
                               put_file(at, o.valid());
                               if (::chown(at.c_str(), kOtherUser, kOtherUser) != 0) throw std::runtime_error("chown failed");
                           }});
    }
    return entries;
}

}  // namespace orvane::testing
