#pragma once
// A single-value channel: the latest value wins. Every send replaces the value (even with an
// equal one), counts as a change and wakes the waiting tasks. A send never fails and never waits.
// close() tells waiters that no more values will come.
//
// changed() may lose a race (an awaitable operator against a timer or a socket): a cancelled
// wait leaves the channel at once and completes with false.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/async.hpp"
#include "core/wake_wait.hpp"

namespace orvane {

template <class T>
class Watch {
public:
    explicit Watch(T initial = T{}) : value_(std::move(initial)) {}

    void send(T value) {
        std::vector<Waiter> wake;
        {
            std::lock_guard g(lock_);
            value_ = std::move(value);
            ++version_;
            wake.swap(waiters_);
        }
        for (auto& w : wake) w.wake(true);
    }

    // No value will follow: waiting tasks learn it, and later waits on the current version end
    // at once with false.
    void close() {
        std::vector<Waiter> wake;
        {
            std::lock_guard g(lock_);
            closed_ = true;
            wake.swap(waiters_);
        }
        for (auto& w : wake) w.wake(false);
    }

    // The current value and its version.
    std::pair<T, std::uint64_t> borrow() const {
        std::lock_guard g(lock_);
        return {value_, version_};
    }

    bool closed() const {
        std::lock_guard g(lock_);
        return closed_;
    }

    std::uint64_t version() const {
        std::lock_guard g(lock_);
        return version_;
    }

    // Completes (on the awaiting task's executor) with true once the version differs from
    // `seen`, or with false when the channel is closed first or the wait is cancelled.
    //
    // A wait that may be cancelled must run on a strand (or a single-threaded executor), as
    // every cancellable asynchronous operation must: the completion clears the cancellation
    // slot, which the party that cancels uses too.
    Task<bool> changed(std::uint64_t seen) {
        return wake_wait(
            [this, seen](const std::function<void(bool)>& finish, std::uint64_t& id) -> std::optional<bool> {
                std::lock_guard g(lock_);
                if (version_ != seen || closed_) return version_ != seen;
                id = ++next_id_;
                waiters_.push_back({id, finish});
                return std::nullopt;
            },
            [this](std::uint64_t id) {
                std::lock_guard g(lock_);
                auto it = std::find_if(waiters_.begin(), waiters_.end(), [id](const Waiter& w) { return w.id == id; });
                if (it != waiters_.end()) waiters_.erase(it);
            });
    }

private:
    struct Waiter {
        std::uint64_t id = 0;
        std::function<void(bool)> wake;
    };

    mutable std::mutex lock_;
    T value_;
    std::uint64_t version_ = 0;
    bool closed_ = false;
    std::uint64_t next_id_ = 0;
    std::vector<Waiter> waiters_;
};

}  // namespace orvane
