#pragma once
// Runs the body of a desktop loop (the single-key poll, the game-window watch) on its own thread
// over the fake desktop and a manual clock, and lets a test make one change at a time and wait
// until the loop has looked at the desktop after it and sleeps again, without moving the clock.
#include <chrono>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/time.hpp"
#include "support/fake_desktop.hpp"

namespace orvane::testing {

class PassLoop {
public:
    PassLoop(ManualClock& clock, FakeWindowSystem& ws, FakeKeyboard& kb, std::function<void(std::stop_token)> body)
        : clock_(clock), ws_(ws), kb_(kb) {
        ws_.stamp = &stamp_;
        kb_.stamp = &stamp_;
        thread_ = std::jthread(std::move(body));
        asleep_ = clock_.await_timed_waiters(1);
    }
    ~PassLoop() {
        thread_.request_stop();
        thread_.join();
        ws_.stamp = nullptr;
        kb_.stamp = nullptr;
    }
    PassLoop(const PassLoop&) = delete;
    PassLoop& operator=(const PassLoop&) = delete;

    // The loop reached its first sleep.
    bool started() const { return asleep_; }

    // Makes `change` through the fakes (which count it), then waits until the loop has looked at
    // the desktop after it and sleeps again; false when it did not within ten seconds.
    bool step(const std::function<void()>& change) {
        change();
        return settle(stamp_.changes.load());
    }

    // The same for a change the fakes cannot count (a flag, a wake-up alone): made while the
    // loop cannot look, so that its first look after it is known.
    bool step_unseen(const std::function<void()>& change) {
        int counted = 0;
        {
            std::scoped_lock hold(ws_.lock, kb_.lock);
            change();
            counted = ++stamp_.changes;
        }
        return settle(counted);
    }

private:
    bool settle(int counted) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (stamp_.seen.load() < counted) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return clock_.await_timed_waiters(1);
    }

    ManualClock& clock_;
    FakeWindowSystem& ws_;
    FakeKeyboard& kb_;
    LookStamp stamp_;
    std::jthread thread_;
    bool asleep_ = false;
};

}  // namespace orvane::testing
