// The web engine's helpers end with the image that replaces itself, collected so none is left a
// zombie: one running, one that ignores the request to end, one already ended; any other child
// is left alone.
#include "platform/web_processes.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/hostile_files.hpp"

extern char** environ;

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// `program` copied under `name` (a child's executable names it), started with `args`.
pid_t start_as(const testing::Scratch& scratch, const char* program, const std::string& name,
               std::vector<std::string> args) {
    const fs::path copy = scratch / name;
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all);
    args.insert(args.begin(), copy.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, copy.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

bool collected(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

TEST(WebProcesses, EndWithTheImageAndAreCollected) {
    testing::Scratch scratch;
    const pid_t web = start_as(scratch, "/bin/sleep", "WebKitWebProcess", {"1000"});
    const pid_t network = start_as(scratch, "/bin/sleep", "WebKitNetworkProcess", {"1000"});
    const pid_t stubborn = start_as(scratch, "/bin/sh", "WebKitGPUProcess", {"-c", "trap '' TERM; while :; do sleep 1; done"});
    const pid_t ended = start_as(scratch, "/bin/true", "WebKitWebProcess2", {});
    const pid_t other = start_as(scratch, "/bin/sleep", "helper", {"1000"});
    for (pid_t pid : {web, network, stubborn, ended, other}) ASSERT_GT(pid, 0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(ended), &info, WEXITED | WNOWAIT), 0) << "a zombie before the end";

    EXPECT_EQ(end_web_processes(200ms), 4u);
    for (pid_t pid : {web, network, stubborn, ended}) EXPECT_TRUE(collected(pid)) << pid;
    EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0) << "another child runs on";
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}

}  // namespace
}  // namespace orvane::platform
