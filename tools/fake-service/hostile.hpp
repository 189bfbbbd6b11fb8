#pragma once
// A broken or hostile web service, for the tests that prove the program holds against one:
// WebSocket paths whose upgrades are accepted and then dropped at once (Close 1000), after one
// message, or met with silence (no message, no answer, until the client goes). Installed on a FakeService over the
// service's own handler for the path; every attempt's arrival is kept, for counting reconnects.
//   GET /__fake/hostile/attempts   (install_control) {"<path>":[ms, ...], ...}: when each upgrade
//                                  to each hostile path arrived, in ms since serving began
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "fake_service.hpp"

namespace orvane::fake {

enum class HostileUpgrade {
    accept_then_close,    // accepted, then Close 1000 at once
    accept_then_silence,  // accepted, then not a word, and the client's Pings unanswered
    accept_say_then_close,  // accepted, one text message (a valid one of the path), then Close 1000
};

class HostileSockets {
public:
    explicit HostileSockets(FakeService& service);

    // Serves upgrades to `path` the hostile way from now on (a later call for the path wins);
    // `message` is what accept_say_then_close says.
    void serve(const std::string& path, HostileUpgrade how, std::string message = {});
    // The control route above.
    void install_control();

    // When each upgrade to `path` arrived, as time since this object was made.
    std::vector<std::chrono::milliseconds> attempts(const std::string& path) const;
    // Waits (real time) until `count` upgrades to `path` arrived; false on time-out.
    bool wait_for_attempts(const std::string& path, std::size_t count,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct State;
    FakeService& service_;
    std::shared_ptr<State> state_;
};

}  // namespace orvane::fake
