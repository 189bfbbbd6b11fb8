#pragma once
// The voice server's side of "/api/voice", installed on a FakeService: a relay that lets the
// program's voice clients talk to each other.
//   - the upgrade's "Authorization: Bearer <token>" must open a session in the accounts
//     (WebService); otherwise the connection is accepted and closed with code 4401;
//   - an accepted connection gets {"type":"ready","radius":<radius>} at once, and every
//     {"type":"ping","c":N} is answered with {"type":"pong","c":N};
//   - every packet a client sends (8-byte header, kind 1) goes to every other open connection
//     with the 18-byte header: the same first 8 bytes, a fixed volume and pan, and the sender's
//     id (a number given to each connection in order, from 1).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "fake_service.hpp"
#include "web_service.hpp"

namespace orvane::fake {

inline constexpr std::string_view kVoicePath = "/api/voice";

struct VoiceRelayOptions {
    std::uint32_t radius = 6000;  // game units (100 per metre): a 60 m hearing radius
    std::uint8_t volume = 255;
    std::int8_t pan = 0;
};

class VoiceRelay {
public:
    // `accounts` must outlive the service's use.
    VoiceRelay(FakeService& service, const WebService& accounts, VoiceRelayOptions options = {});

    std::size_t open_count() const;
    // Waits until at least `count` voice connections are open; false on time-out.
    bool wait_for_connections(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Packets relayed so far (each counted once, whatever the number of listeners).
    std::size_t relayed() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace orvane::fake
