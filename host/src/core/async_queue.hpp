#pragma once
// An unbounded first-in-first-out channel from any thread into asynchronous tasks. A send never
// waits; it fails (handing nothing back) only once the channel is closed. close() tells the
// receiver that no more values will come: what is queued can still be taken.
//
// The receiver waits with ready() and then takes with try_receive(). The wait itself takes
// nothing, so a wait that loses a race (an awaitable operator against a timer or a socket)
// leaves every message in the channel. Like Watch::changed, a wait that may be cancelled must run
// on a strand.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "core/async.hpp"
#include "core/wake_wait.hpp"

namespace orvane {

template <class T>
class AsyncQueue {
public:
    // False (the value dropped) once the channel is closed.
    bool send(T value) {
        std::function<void(bool)> wake;
        {
            std::lock_guard g(lock_);
            if (closed_) return false;
            items_.push_back(std::move(value));
            wake = std::move(waiter_);
            waiter_ = nullptr;
        }
        if (wake) wake(true);
        return true;
    }

    void close() {
        std::function<void(bool)> wake;
        {
            std::lock_guard g(lock_);
            closed_ = true;
            wake = std::move(waiter_);
            waiter_ = nullptr;
        }
        if (wake) wake(false);
    }

    // The oldest value, without waiting; none when nothing is queued.
    std::optional<T> try_receive() {
        std::lock_guard g(lock_);
        if (items_.empty()) return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }

    // Closed, and nothing left to take.
    bool finished() const {
        std::lock_guard g(lock_);
        return closed_ && items_.empty();
    }

    // Completes with true once a value is queued, with false once the channel is closed with
    // nothing queued or the wait is cancelled. One waiter at a time.
    Task<bool> ready() {
        return wake_wait(
            [this](const std::function<void(bool)>& finish, std::uint64_t& id) -> std::optional<bool> {
                std::lock_guard g(lock_);
                if (!items_.empty()) return true;
                if (closed_) return false;
                id = ++next_id_;
                waiter_id_ = id;
                waiter_ = finish;
                return std::nullopt;
            },
            [this](std::uint64_t id) {
                std::lock_guard g(lock_);
                if (waiter_id_ == id) waiter_ = nullptr;
            });
    }

private:
    mutable std::mutex lock_;
    std::deque<T> items_;
    bool closed_ = false;
    std::uint64_t next_id_ = 0;
    std::uint64_t waiter_id_ = 0;
    std::function<void(bool)> waiter_;
};

}  // namespace orvane
