#pragma once
// Waiting on file descriptors for a dedicated thread that must also end promptly when asked,
// without waking on a timer to look at its stop token.
#include <initializer_list>
#include <optional>
#include <stop_token>

namespace orvane::platform {

// An eventfd that any thread may raise without blocking; readable while raised.
class EventFd {
public:
    EventFd();
    ~EventFd();
    EventFd(const EventFd&) = delete;
    EventFd& operator=(const EventFd&) = delete;

    int fd() const { return fd_; }
    void raise() const noexcept;
    // Lowers it again; true when it was raised.
    bool take() const noexcept;

private:
    int fd_ = -1;
};

// Readable once a stop of `stop` is requested.
class StopFd {
public:
    explicit StopFd(std::stop_token stop);
    StopFd(const StopFd&) = delete;
    StopFd& operator=(const StopFd&) = delete;

    int fd() const { return event_.fd(); }

    // Blocks until one of `fds` is readable (true) or the stop is requested (false). A descriptor
    // that fails (closed, hung up) counts as readable: the caller finds out when it reads.
    bool wait_readable(std::initializer_list<int> fds) const;

private:
    struct Raise {
        const EventFd* event;
        void operator()() const noexcept { event->raise(); }
    };
    std::stop_token stop_;
    EventFd event_;
    std::optional<std::stop_callback<Raise>> on_stop_;
};

}  // namespace orvane::platform
