#pragma once
// A single-value channel: the latest value wins. Every send replaces the value (even with an
// equal one), counts as a change and wakes the waiting tasks. A send never fails and never waits.
// close() tells waiters that no more values will come.
//
// changed() may lose a race (an awaitable operator against a timer or a socket): a cancelled
// wait leaves the channel at once and completes with false.
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/async.hpp"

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
        return asio::async_initiate<const asio::use_awaitable_t<>&, void(bool)>(
            [this, seen](auto handler) {
                using Handler = decltype(handler);
                struct Pending {
                    explicit Pending(Handler h) : handler(std::move(h)) {}
                    std::atomic<bool> done{false};
                    Handler handler;
                };
                auto ex = asio::get_associated_executor(handler);
                auto slot = asio::get_associated_cancellation_slot(handler);
                auto pending = std::make_shared<Pending>(std::move(handler));
                // Whoever comes first (a send, close, cancellation or the check below) finishes.
                std::function<void(bool)> finish = [pending, ex](bool result) {
                    if (pending->done.exchange(true)) return;
                    asio::post(ex, [pending, result]() mutable {
                        asio::get_associated_cancellation_slot(pending->handler).clear();
                        std::move(pending->handler)(result);
                    });
                };
                std::uint64_t id = 0;
                {
                    std::lock_guard g(lock_);
                    if (version_ == seen && !closed_) {
                        id = ++next_id_;
                        waiters_.push_back({id, finish});
                    }
                }
                if (id == 0) {
                    finish(version_changed(seen));
                    return;
                }
                if (slot.is_connected()) {
                    slot.assign([this, id, finish](asio::cancellation_type) {
                        {
                            std::lock_guard g(lock_);
                            auto it = std::find_if(waiters_.begin(), waiters_.end(),
                                                   [id](const Waiter& w) { return w.id == id; });
                            if (it != waiters_.end()) waiters_.erase(it);
                        }
                        finish(false);
                    });
                }
            },
            asio::use_awaitable);
    }

private:
    struct Waiter {
        std::uint64_t id = 0;
        std::function<void(bool)> wake;
    };

    bool version_changed(std::uint64_t seen) const {
        std::lock_guard g(lock_);
        return version_ != seen;
    }

    mutable std::mutex lock_;
    T value_;
    std::uint64_t version_ = 0;
    bool closed_ = false;
    std::uint64_t next_id_ = 0;
    std::vector<Waiter> waiters_;
};

}  // namespace orvane
