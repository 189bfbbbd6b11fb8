#pragma once
// The web service's live socket, installed on a FakeService:
//   GET /api/ws (WebSocket upgrade)
//       with "Authorization: Bearer <token>" whose token opens a session in the accounts
//       (WebService): accepted and held open, every Ping answered, until the client closes or
//       hangs up, or the service stops; otherwise the upgrade is answered 401.
// push() sends one live message (a JSON text), or a run of them, to every open live
// connection. The upgrade requests are recorded by the FakeService as usual.
#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "fake_service.hpp"
#include "web_service.hpp"

namespace orvane::fake {

inline constexpr std::string_view kLivePath = "/api/ws";

class LiveSocket {
public:
    // Serves kLivePath on `service`. `accounts` must outlive the service's use.
    LiveSocket(FakeService& service, const WebService& accounts);

    // Sends `message` as one text frame, as it is, to every open live connection, one after
    // another; answers how many it reached.
    std::size_t push(std::string_view message);
    // Sends every one of `messages` as a text frame of its own, in order and back to back, to
    // each open live connection in turn; no other push comes in between. Answers how many
    // connections took them all.
    std::size_t push(std::span<const std::string> messages);

    std::size_t open_count() const;
    // Waits until at least `count` live connections are open; false on time-out.
    bool wait_for_connections(std::size_t count,
                              std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace orvane::fake
