#include "platform/web_processes.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace orvane::platform {

namespace {

// A child of this process that the web engine started: its name (the command's, in
// parentheses in /proc/<pid>/stat, cut at 15 bytes) begins with "WebKit" (WebKitWebProcess,
// WebKitNetworkProcess...), and its parent, the fourth field, is this process. The name stays
// readable for a child that has ended and waits to be collected, where its executable does not.
bool is_web_engine_child(pid_t pid, pid_t self) {
    const auto stat = read_regular_file("/proc/" + std::to_string(pid) + "/stat", 4096);
    if (!stat) return false;
    const std::size_t open = stat->find('(');
    const std::size_t close = stat->rfind(')');  // a name may itself hold parentheses
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    if (!std::string_view(*stat).substr(open + 1, close - open - 1).starts_with("WebKit")) return false;
    const std::size_t start = stat->find(' ', close + 2);  // ") S ppid"
    if (start == std::string::npos) return false;
    pid_t parent = 0;
    const char* first = stat->data() + start + 1;
    if (std::from_chars(first, stat->data() + stat->size(), parent).ec != std::errc()) return false;
    return parent == self;
}

std::vector<pid_t> web_children() {
    std::vector<pid_t> found;
    const pid_t self = ::getpid();
    std::error_code ec;
    for (std::filesystem::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
        const std::string name = entry->path().filename().string();
        pid_t pid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ptr != name.data() + name.size()) continue;
        if (is_web_engine_child(pid, self)) found.push_back(pid);
    }
    return found;
}

}  // namespace

std::size_t end_web_processes(std::chrono::milliseconds grace) {
    const std::vector<pid_t> children = web_children();
    // A process descriptor tells when a child has ended without collecting it, so the grace is
    // one wait for all; where the system gives none, the child is killed at once.
    struct Ending {
        pid_t pid;
        int fd;
    };
    std::vector<Ending> running;
    for (pid_t pid : children) {
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0) {
            ::kill(pid, SIGKILL);
            continue;
        }
        ::kill(pid, SIGTERM);
        running.push_back({pid, fd});
    }
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (!running.empty()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        std::vector<pollfd> fds;
        for (const auto& r : running) fds.push_back({r.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        std::vector<Ending> still;
        for (std::size_t i = 0; i < running.size(); ++i) {
            if (fds[i].revents != 0) {
                ::close(running[i].fd);
            } else {
                still.push_back(running[i]);
            }
        }
        running = std::move(still);
    }
    for (const auto& r : running) {  // past their grace
        ::kill(r.pid, SIGKILL);
        ::close(r.fd);
    }
    // Collected, so none is left a zombie; one the engine's own watch collected already is gone.
    for (pid_t pid : children) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return children.size();
}

}  // namespace orvane::platform
