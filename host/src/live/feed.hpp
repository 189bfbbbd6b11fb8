#pragma once
// The live feed: one authenticated WebSocket to the web service while a session is applied. Every
// message that decodes goes to all windows as live://msg; the connection state goes out as
// live://status and stays readable in LIVE_STATUS. Steered only by its session channel, which
// follows the session watch; signs the program out when the service
// refuses the session.
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "kernel/app.hpp"
#include "kernel/setup_steps.hpp"
#include "core/async.hpp"
#include "core/websocket.hpp"
#include "live/session.hpp"

namespace orvane {

inline constexpr std::string_view kLiveOff = "off";
inline constexpr std::string_view kLiveConnecting = "connecting";
inline constexpr std::string_view kLiveReconnecting = "reconnecting";
inline constexpr std::string_view kLiveOpen = "open";
inline constexpr std::string_view kLiveUnauthorized = "unauthorized";

// The close code with which the service refuses a session on an open connection.
inline constexpr std::uint16_t kLiveRefusedCloseCode = 4401;

struct LiveFeedOptions {
    // The back-off waits are 1, 2, 4 and 8 of this unit.
    std::chrono::milliseconds backoff_unit{std::chrono::seconds(1)};
    // A Ping at open and then every keepalive period.
    std::chrono::milliseconds keepalive{std::chrono::seconds(15)};
    // An open connection that delivered nothing for longer than this is given up at a tick.
    std::chrono::milliseconds idle_limit{std::chrono::seconds(40)};
    // A connection proves itself only by staying open this long; only then does the back-off
    // start over, so a service that accepts (and perhaps sends a message) and drops is not asked
    // again every unit.
    std::chrono::milliseconds proven_after{std::chrono::seconds(30)};
    // Replaces the back-off wait (tests); empty: a timer.
    AsyncSleep backoff_sleep;
    // The WebSocket client's options; max_message_bytes is the codec's limit whatever is set.
    WsOptions ws;
};

// Stores the status in LIVE_STATUS, then emits live://status with it to all windows; every call
// emits, also when the text repeats.
void set_live_status(App& app, std::string_view status);

// Idle means strictly more than `limit` since the last activity; a clock that reads earlier than
// the last activity counts as no time passed.
bool live_idle(std::chrono::steady_clock::time_point last_activity, std::chrono::steady_clock::time_point now,
               std::chrono::nanoseconds limit);

// Makes the live feed follow the session watch: a sign-in sends the live URL and the token into
// the feed's channel (LiveState), a sign-out sends none.
void live_follow_session(App& app);

// The feed task. Runs until the channel is closed; must run on a strand (start_live_feed does).
// Its waits, idle time and how long a connection stayed open follow the App's clock.
Task<void> run_live_feed(App& app, std::shared_ptr<LiveChannel> channel, LiveFeedOptions options = {});

// Spawns run_live_feed on a strand of the runtime.
void start_live_feed(App& app, std::shared_ptr<LiveChannel> channel, LiveFeedOptions options = {});

// How the setup starts the feed task on its channel (start_live_feed with the run's options).
using LiveFeedStart = std::function<void(App&, std::shared_ptr<LiveChannel>)>;

// The live feed's setup step, before the windows: a channel holding none until a session is
// applied goes to `start` first, then into LiveState.
void register_live_setup(SetupSteps& steps, LiveFeedStart start);

// Closing down: closes the feed's channel, so that an open socket sends its Close frame, and waits
// up to `limit` for the feed started by start_live_feed to end. False when it did not end in time.
bool stop_live_feed(App& app, std::chrono::milliseconds limit);

}  // namespace orvane
