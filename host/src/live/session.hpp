#pragma once
// What the live feed is asked to connect to: none while signed out.
#include <memory>
#include <optional>
#include <string>

#include "core/guarded.hpp"
#include "core/watch.hpp"

namespace orvane {

struct LiveSession {
    std::string url;    // the live WebSocket URL, from the API base and "/api/ws"
    std::string token;  // the app token
    bool operator==(const LiveSession&) const = default;
};

using LiveChannel = Watch<std::optional<LiveSession>>;

// "off", "connecting", "reconnecting", "open" or "unauthorized".
inline Guarded<std::string> LIVE_STATUS{std::string("off")};

// The live feed's own state: its channel, made by the setup step (empty before).
struct LiveState {
    SetOnce<std::shared_ptr<LiveChannel>> channel;
};

}  // namespace orvane
