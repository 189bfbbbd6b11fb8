/*
 * Gives each test its own empty directory and points the environment at it for as long as the
 * object lives. The constructor clears and creates the directory, and the destructor deletes it
 * with everything written below it. Create the object before any code that looks up the data
 * folder.
 */
#pragma once
// A private data folder (LOCALAPPDATA) for report tests, with the program's log file in it.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"

namespace orvane::testing {

class ReportFolder {
public:
    // The process id keeps parallel test runs apart and the counter keeps folders within one run
    // apart. Clearing first removes leftovers of an earlier run that had the same id.
    ReportFolder()
        : root(std::filesystem::temp_directory_path() /
               ("orvane-report-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++))) {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        env.set("LOCALAPPDATA", root.c_str());
        env.set("ORVANE_PROFILE", nullptr);
    }
    ~ReportFolder() { std::filesystem::remove_all(root); }

    std::filesystem::path data() const { return root / "Orvane"; }
    std::filesystem::path queue() const { return data() / "reports"; }

    void write_log(const std::string& text) const {
        std::filesystem::create_directories(data() / "logs");
        std::ofstream(data() / "logs" / "orvane.log", std::ios::binary) << text;
    }

    // Names of the files in the queue folder, sorted.
    std::vector<std::string> queued() const {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code, a queue folder that was never created gives an empty list instead
        // of an exception.
        for (auto& e : std::filesystem::directory_iterator(queue(), ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static int& counter() {
        static int n = 0;
        return n;
    }

    std::filesystem::path root;
    ScopedEnv env;
};

}  // namespace orvane::testing
