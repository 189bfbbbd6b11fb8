#pragma once
// The session watch: the one value that says whether the program is signed in, and with which
// token. Sign-in and sign-out write it; the features that follow the session (the live feed,
// voice, the overlay) watch it instead of being called by the sign-in code. It also keeps the
// token in use, which every request to the web service reads from here.
//
// Observers run on the thread that changed the session, in the order they were added, while the
// writer still holds the session lock: every observer has seen a change before the next one
// begins. Tasks that would rather wait can await the value channel.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/guarded.hpp"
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

    // Stores the value and its token, tells the observers in order, then wakes waiting tasks.
    void publish(SessionValue value) {
        token_.set(value ? std::optional<std::string>(value->token) : std::nullopt);
        for (const auto& observer : observers_) observer(value);
        channel_.send(std::move(value));
    }

    SessionValue current() const { return channel_.borrow().first; }

    // The token in use: the published session's, or one taken up by hold_token since. None while
    // signed out.
    std::optional<std::string> token() const { return token_.get(); }
    // Takes up a token ahead of its session (a stored one the service has not confirmed yet):
    // requests carry it, while the observers and waiting tasks hear nothing until publish().
    void hold_token(std::optional<std::string> token) { token_.set(std::move(token)); }
    Watch<SessionValue>& channel() { return channel_; }

private:
    std::vector<Observer> observers_;
    Watch<SessionValue> channel_{std::nullopt};
    Guarded<std::optional<std::string>> token_;
};

}  // namespace orvane
