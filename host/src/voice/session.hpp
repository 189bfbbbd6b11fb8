#pragma once
// The voice session: the one task that keeps the voice WebSocket to the voice server. The voice
// handle tells it where to connect (a target); it sends the engine's packets once the server
// declared the connection ready, hands the server's packets to the engine, applies the server's
// control messages to the shared status, and reconnects after a failure with a back-off of 1, 2,
// 4 and 8 units, which starts over only after a connection the server had declared ready stayed
// open for a while.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/async_queue.hpp"
#include "core/time.hpp"
#include "core/websocket.hpp"
#include "voice/engine_channel.hpp"
#include "voice/voice_status.hpp"

namespace orvane {

struct VoiceTargetAddress {
    std::string url;    // the voice WebSocket URL: the API base with "/api/voice"
    std::string token;  // the app session token
    bool operator==(const VoiceTargetAddress&) const = default;
};

// None: disconnect and stay idle.
using VoiceTarget = std::optional<VoiceTargetAddress>;
using VoiceTargetQueue = AsyncQueue<VoiceTarget>;
using VoicePacketQueue = AsyncQueue<std::vector<std::uint8_t>>;

// The server refuses the session (status "unauthorized") or switches voice off (status "off").
inline constexpr std::uint16_t kVoiceUnauthorizedClose = 4401;
inline constexpr std::uint16_t kVoiceOffClose = 4409;

// Shown when the target can give no connection at all.
inline constexpr std::string_view kVoiceAddressError = "Địa chỉ voice không hợp lệ";

struct VoiceSessionOptions {
    // The back-off waits are 1, 2, 4, 8, 8, ... of this unit.
    std::chrono::milliseconds backoff_unit{std::chrono::seconds(1)};
    // Bounds one attempt: name resolution, TCP, TLS and the upgrade.
    std::chrono::milliseconds connect_limit{std::chrono::seconds(10)};
    // A ping at once when the socket opens, then on this period (missed ticks skipped).
    std::chrono::milliseconds keepalive{std::chrono::seconds(2)};
    // An open connection whose server has not declared it ready this long after the opening is
    // given up, as is one from which nothing at all came for longer than idle_limit: a relay
    // that accepts and then says nothing must not hold the card on "reconnecting" for ever.
    std::chrono::milliseconds ready_limit{std::chrono::seconds(10)};
    std::chrono::milliseconds idle_limit{std::chrono::seconds(10)};
    // A connection declared ready starts the back-off over only once it stayed open this long,
    // read on `clock` (none: the real clock).
    std::chrono::milliseconds proven_after{std::chrono::seconds(30)};
    Clock* clock = nullptr;
    // Replaces the back-off wait (tests); empty: a timer.
    AsyncSleep backoff_sleep;
    // The wall clock of the pings and the round trip.
    std::function<std::uint64_t()> now_ms;
    // The WebSocket client's options (extra authorities in tests).
    WsOptions ws;
};

struct VoiceSessionParts {
    Runtime* runtime = nullptr;
    EngineSender engine;
    std::shared_ptr<VoiceTargetQueue> targets;
    std::shared_ptr<VoicePacketQueue> packets;
    std::shared_ptr<SharedVoiceStatus> status;
    VoiceSessionOptions options;
};

// The round trip of a pong that answers the ping sent at `sent_ms`, read at `now_ms`: 0 when the
// ping lies in the future, at most the largest 32-bit value.
std::uint32_t voice_round_trip_ms(std::uint64_t sent_ms, std::uint64_t now_ms);

// The task body; runs until the target channel is closed and empty. Must run on a strand.
Task<void> voice_session(VoiceSessionParts parts);

}  // namespace orvane
