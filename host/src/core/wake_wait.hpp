#pragma once
// The waiting half of the channels in core (Watch, AsyncQueue): a one-shot wait that completes
// with a bool, woken by whoever comes first among the channel's producer, its close, a
// cancellation or an answer already known when the wait starts.
//
// `arm(finish, id)` runs under no lock of ours: it returns the result at once when one is known,
// or stores `finish` as the channel's waiter under the channel's own lock, sets `id` to tell it
// apart, and returns none. On cancellation `forget(id)` drops that waiter before the wait
// completes with false.
//
// A wait that may be cancelled must run on a strand (or a single-threaded executor), as every
// cancellable asynchronous operation must: the completion clears the cancellation slot, which
// the party that cancels uses too.
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/async.hpp"

namespace orvane {

template <class Arm, class Forget>
Task<bool> wake_wait(Arm arm, Forget forget) {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(bool)>(
        [arm = std::move(arm), forget = std::move(forget)](auto handler) mutable {
            using Handler = decltype(handler);
            struct Pending {
                explicit Pending(Handler h) : handler(std::move(h)) {}
                std::atomic<bool> done{false};
                Handler handler;
            };
            auto ex = asio::get_associated_executor(handler);
            auto slot = asio::get_associated_cancellation_slot(handler);
            auto pending = std::make_shared<Pending>(std::move(handler));
            // Whoever comes first finishes; the others find it done.
            std::function<void(bool)> finish = [pending, ex](bool result) {
                if (pending->done.exchange(true)) return;
                asio::post(ex, [pending, result]() mutable {
                    asio::get_associated_cancellation_slot(pending->handler).clear();
                    std::move(pending->handler)(result);
                });
            };
            std::uint64_t id = 0;
            if (std::optional<bool> now = arm(finish, id)) {
                finish(*now);
                return;
            }
            if (slot.is_connected()) {
                slot.assign([forget = std::move(forget), id, finish](asio::cancellation_type) mutable {
                    forget(id);
                    finish(false);
                });
            }
        },
        asio::use_awaitable);
}

}  // namespace orvane
