#pragma once
// The sleep of the single-key poll and of the game-window watch between two passes. Where the
// desktop tells its changes as they happen, a pass runs as soon as something it reads may have
// changed (a key, the window in front, a watched window, a mode, typing, the sign-in, the
// hotkeys), and at the latest after kRecheckPeriod, for a change that nothing announces. Where it
// cannot tell them, a pass runs every period, as before.
#include <chrono>
#include <stop_token>

#include "core/time.hpp"
#include "kernel/app.hpp"
#include "kernel/flags.hpp"

namespace orvane {

inline constexpr std::chrono::milliseconds kRecheckPeriod{1000};

class PassWait {
public:
    // `keys`: key and button presses and releases wake it too.
    PassWait(App& app, std::stop_token stop, bool keys);
    ~PassWait();
    PassWait(const PassWait&) = delete;
    PassWait& operator=(const PassWait&) = delete;

    // The desktop tells every change this wait listens for.
    bool told() const { return told_; }

    // Until something may have changed or `period` has passed on the app's clock (true), or until
    // stop is requested (false).
    bool next(Clock::Duration period);

private:
    struct Wake {
        WakeSignal* signal;
        void operator()() const noexcept { signal->wake(); }
    };

    App& app_;
    std::stop_token stop_;
    WakeSignal wake_;
    FlagsWatch flags_;
    platform::WindowSystem* windows_ = nullptr;
    platform::Keyboard* keyboard_ = nullptr;
    bool told_ = false;
    std::stop_callback<Wake> on_stop_;
};

}  // namespace orvane
