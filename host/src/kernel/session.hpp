#pragma once
// The session watch: the one value that says whether the program is signed in, and with which
// token. Sign-in and sign-out write it; the features that follow the session (the live feed,
// voice, the overlay) watch it instead of being called by the sign-in code.
//
// Observers run on the thread that changed the session, in the order they were added, while the
// writer still holds the session lock: every observer has seen a change before the next one
// begins. Tasks that would rather wait can await the value channel.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/watch.hpp"

namespace orvane {

struct SignedIn {
    std::string token;
    bool operator==(const SignedIn&) const = default;
};

// None while signed out.
using SessionValue = std::optional<SignedIn>;

class SessionWatch {
public:
    using Observer = std::function<void(const SessionValue&)>;

    // Set-up time (main thread, before any session is applied).
    void observe(Observer observer) { observers_.push_back(std::move(observer)); }

    // Stores the value, tells the observers in order, then wakes waiting tasks.
    void publish(SessionValue value) {
        for (const auto& observer : observers_) observer(value);
        channel_.send(std::move(value));
    }

    SessionValue current() const { return channel_.borrow().first; }
    Watch<SessionValue>& channel() { return channel_; }

private:
    std::vector<Observer> observers_;
    Watch<SessionValue> channel_{std::nullopt};
};

}  // namespace orvane
