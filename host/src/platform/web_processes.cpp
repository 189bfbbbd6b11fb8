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
#include <vector>

#include "platform/files.hpp"

namespace orvane::platform {

namespace {

// The parent in /proc/<pid>/stat: the fourth field, after the name in parentheses (which may
// itself hold blanks and parentheses, so the last ')' ends it).
std::optional<pid_t> parent_of(pid_t pid) {
    const auto stat = read_regular_file("/proc/" + std::to_string(pid) + "/stat", 4096);
    if (!stat) return std::nullopt;
    const std::size_t end = stat->rfind(')');
    if (end == std::string::npos || end + 4 >= stat->size()) return std::nullopt;
    const std::size_t start = stat->find(' ', end + 3);  // ") S ppid"
    if (start == std::string::npos) return std::nullopt;
    pid_t parent = 0;
    const char* first = stat->data() + start + 1;
    if (std::from_chars(first, stat->data() + stat->size(), parent).ec != std::errc()) return std::nullopt;
    return parent;
}

// The web engine names its helpers WebKitWebProcess, WebKitNetworkProcess and so on.
bool is_web_engine_helper(pid_t pid) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return !ec && exe.filename().string().starts_with("WebKit");
}

std::vector<pid_t> web_children() {
    std::vector<pid_t> found;
    const pid_t self = ::getpid();
    std::error_code ec;
    for (std::filesystem::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
        const std::string name = entry->path().filename().string();
        pid_t pid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ptr != name.data() + name.size()) continue;
        if (parent_of(pid) == self && is_web_engine_helper(pid)) found.push_back(pid);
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
