#pragma once
// An unbounded first-in-first-out channel from any thread into asynchronous tasks. A send never
// waits; it fails (handing nothing back) only once the channel is closed. close() tells the
// receiver that no more values will come: what is queued can still be taken.
//
// The receiver waits with ready() and then takes with try_receive(). The wait itself takes
// nothing, so a wait that loses a race (an awaitable operator against a timer or a socket)
// leaves every message in the channel. Like Watch::changed, a wait that may be cancelled must run
// on a strand.
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/async.hpp"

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
        return asio::async_initiate<const asio::use_awaitable_t<>&, void(bool)>(
            [this](auto handler) {
                using Handler = decltype(handler);
                struct Pending {
                    explicit Pending(Handler h) : handler(std::move(h)) {}
                    std::atomic<bool> done{false};
                    Handler handler;
                };
                auto ex = asio::get_associated_executor(handler);
                auto slot = asio::get_associated_cancellation_slot(handler);
                auto pending = std::make_shared<Pending>(std::move(handler));
                std::function<void(bool)> finish = [pending, ex](bool result) {
                    if (pending->done.exchange(true)) return;
                    asio::post(ex, [pending, result]() mutable {
                        asio::get_associated_cancellation_slot(pending->handler).clear();
                        std::move(pending->handler)(result);
                    });
                };
                std::optional<bool> now;
                std::uint64_t id = 0;
                {
                    std::lock_guard g(lock_);
                    if (!items_.empty()) {
                        now = true;
                    } else if (closed_) {
                        now = false;
                    } else {
                        id = ++next_id_;
                        waiter_id_ = id;
                        waiter_ = finish;
                    }
                }
                if (now) {
                    finish(*now);
                    return;
                }
                if (slot.is_connected()) {
                    slot.assign([this, id, finish](asio::cancellation_type) {
                        {
                            std::lock_guard g(lock_);
                            if (waiter_id_ == id) waiter_ = nullptr;
                        }
                        finish(false);
                    });
                }
            },
            asio::use_awaitable);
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
