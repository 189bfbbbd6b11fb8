/*
 * Turns a stop request into a readable descriptor, so a thread can sleep in poll with no timeout
 * and still be woken. The stop callback raises the eventfd and nothing here lowers it, so after a
 * stop each later wait returns false at once.
 */
#include "platform/fd_wait.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "core/panic.hpp"

namespace orvane::platform {

EventFd::EventFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) panic("eventfd failed");
}

EventFd::~EventFd() { ::close(fd_); }

void EventFd::raise() const noexcept {
    std::uint64_t one = 1;
    // Only a full counter can refuse the write, and a full counter is raised already.
    [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
}

bool EventFd::take() const noexcept {
    std::uint64_t count = 0;
    return ::read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0;
}

// A stop requested already runs the callback inside emplace, so event_ must exist by now. Being
// declared before on_stop_, it also outlives the callback.
StopFd::StopFd(std::stop_token stop) : stop_(stop) { on_stop_.emplace(stop, Raise{&event_}); }

bool StopFd::wait_readable(std::initializer_list<int> fds) const {
    std::vector<pollfd> polled;
    polled.reserve(fds.size() + 1);
    polled.push_back({event_.fd(), POLLIN, 0});
    for (int fd : fds) polled.push_back({fd, POLLIN, 0});
    for (;;) {
        if (stop_.stop_requested()) return false;
        int ready = ::poll(polled.data(), polled.size(), -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) panic("poll failed");
        // The stop wins over a descriptor that became readable in the same poll.
        if (polled[0].revents != 0 || stop_.stop_requested()) return false;
        return true;
    }
}

}  // namespace orvane::platform
