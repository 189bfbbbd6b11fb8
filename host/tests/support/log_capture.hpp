#pragma once
// The log's lines while a capture lives, written to a folder of its own instead of standard output.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/log.hpp"

namespace orvane::testing {

class LogCapture {
public:
    // Lines are "[LEVEL] message", or "[target][LEVEL] message" with `keep_target`.
    explicit LogCapture(bool keep_target = false)
        : keep_target_(keep_target),
          dir_(std::filesystem::temp_directory_path() /
               ("orvane-log-capture-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++))) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        log::init(dir_, {.to_stdout = false});
    }
    ~LogCapture() {
        log::shutdown();
        std::filesystem::remove_all(dir_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() {
        log::flush();
        std::ifstream in(dir_ / "orvane.log");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            // "[YYYY-MM-DD][HH:MM:SS]" is 22 bytes; the target's bracket follows.
            std::string rest = line.size() > 22 ? line.substr(22) : line;
            if (!keep_target_) {
                auto level = rest.find("][");
                if (level != std::string::npos) rest = rest.substr(level + 1);
            }
            out.push_back(std::move(rest));
        }
        return out;
    }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    bool keep_target_;
    std::filesystem::path dir_;
};

struct TargetLogCapture : LogCapture {
    TargetLogCapture() : LogCapture(true) {}
};

}  // namespace orvane::testing
