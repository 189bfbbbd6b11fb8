#pragma once
// A single-value channel: the latest value wins. Every send replaces the value (even with an
// equal one), counts as a change and wakes the waiting task. A send never fails and never waits.
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/async.hpp"

namespace orvane {

template <class T>
class Watch {
public:
    explicit Watch(T initial = T{}) : value_(std::move(initial)) {}

    void send(T value) {
        std::vector<std::function<void()>> wake;
        {
            std::lock_guard g(lock_);
            value_ = std::move(value);
            ++version_;
            wake.swap(waiters_);
        }
        for (auto& w : wake) w();
    }

    // The current value and its version.
    std::pair<T, std::uint64_t> borrow() const {
        std::lock_guard g(lock_);
        return {value_, version_};
    }

    std::uint64_t version() const {
        std::lock_guard g(lock_);
        return version_;
    }

    // Completes (on the awaiting task's executor) once the version differs from `seen`.
    Task<void> changed(std::uint64_t seen) {
        return asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
            [this, seen](auto handler) {
                auto ex = asio::get_associated_executor(handler);
                auto shared = std::make_shared<decltype(handler)>(std::move(handler));
                auto resume = [ex, shared]() mutable {
                    asio::post(ex, [shared]() mutable { std::move(*shared)(); });
                };
                {
                    std::lock_guard g(lock_);
                    if (version_ == seen) {
                        waiters_.push_back(std::move(resume));
                        return;
                    }
                }
                resume();
            },
            asio::use_awaitable);
    }

private:
    mutable std::mutex lock_;
    T value_;
    std::uint64_t version_ = 0;
    std::vector<std::function<void()>> waiters_;
};

}  // namespace orvane
