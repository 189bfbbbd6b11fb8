#include "live/feed.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <variant>

#include "auth/service_urls.hpp"
#include "auth/session.hpp"
#include "core/http.hpp"
#include "core/json_writer.hpp"
#include "core/log.hpp"
#include "live/message_codec.hpp"
#include "live/snapshot.hpp"

namespace orvane {

namespace {

using namespace asio::experimental::awaitable_operators;
using SteadyClock = std::chrono::steady_clock;

enum class Outcome { restart, retry, refused };

constexpr unsigned kMaxBackoff = 8;

// One decoded text frame out to the pages; failures drop the frame. True when it went out.
bool deliver(App& app, std::string_view text, std::string& scratch) {
    auto message = parse_live_message(text);
    if (!message) {
        log::debug(log::kLive, "live: dropped invalid message");
        return false;
    }
    scratch.clear();
    if (!encode_live_message(*message, scratch)) return false;
    // State updates may be thinned out on the way to a page that falls behind, and entries of a
    // list to the newest the page keeps; other events never are.
    if (std::string key = live_snapshot_key(*message); !key.empty()) {
        app.emit_snapshot("live://msg", scratch, key);
    } else if (std::string list = live_list_key(*message); !list.empty()) {
        app.emit_list("live://msg", scratch, list, kLiveListPerTurn);
    } else if (std::string state = live_state_key(*message); !state.empty()) {
        // Kept for a page that loads again, which would otherwise miss its friends, clan, party
        // and battle until they change.
        app.emit_state("live://msg", scratch, state);
    } else {
        app.emit_all("live://msg", scratch);
    }
    return true;
}

// What one item from the open connection means; none: the loop goes on.
std::optional<Outcome> handle_item(App& app, std::expected<WsMessage, WsError>& item, std::string& scratch) {
    if (!item) return item.error().kind == WsError::Kind::cancelled ? std::nullopt : std::optional(Outcome::retry);
    switch (item->kind) {
        case WsMessage::Kind::text:
            deliver(app, item->data, scratch);
            return std::nullopt;
        case WsMessage::Kind::too_large: log::debug(log::kLive, "live: dropped invalid message"); return std::nullopt;
        case WsMessage::Kind::close:
            return item->close_code == kLiveRefusedCloseCode ? Outcome::refused : Outcome::retry;
        case WsMessage::Kind::binary:
        case WsMessage::Kind::ping:
        case WsMessage::Kind::pong: return std::nullopt;
    }
    return std::nullopt;
}

// The open connection until it ends one way or another.
Task<Outcome> stay_open(App& app, LiveChannel& channel, std::uint64_t seen, const LiveFeedOptions& options,
                        std::shared_ptr<WebSocket> socket) {
    Clock& clock = *app.clock;
    SteadyClock::time_point last_activity = clock.steady_now();
    SteadyClock::time_point next_tick = last_activity;  // the first tick comes at once
    std::string scratch;
    for (;;) {
        // What is ready already is taken in the order session, tick, socket; the wait below
        // takes whichever comes first.
        if (channel.version() != seen) {
            auto closing = socket->close();
            co_await std::move(closing);
            co_return Outcome::restart;
        }
        SteadyClock::time_point now = clock.steady_now();
        if (now >= next_tick) {
            if (live_idle(last_activity, now, options.idle_limit)) {
                log::warn(log::kLive, "live socket idle, reconnecting");
                co_return Outcome::retry;
            }
            auto pinging = socket->ping();
            auto sent = co_await std::move(pinging);
            if (!sent) {
                // The connection is gone; what it delivered before it ended still counts, a
                // Close that refuses the session above all.
                while (auto ready = socket->try_read()) {
                    if (auto outcome = handle_item(app, *ready, scratch)) co_return *outcome;
                }
                co_return Outcome::retry;
            }
            next_tick += options.keepalive;
            if (next_tick <= now) next_tick = now + options.keepalive;
            continue;
        }
        if (auto ready = socket->try_read()) {
            last_activity = clock.steady_now();
            if (auto outcome = handle_item(app, *ready, scratch)) co_return *outcome;
            continue;
        }

        auto reading = socket->read();
        auto ticking = sleep_until(clock, next_tick);
        auto waiting = channel.changed(seen);
        auto race = std::move(reading) || std::move(ticking) || std::move(waiting);
        auto won = co_await std::move(race);
        if (won.index() == 0) {
            last_activity = clock.steady_now();
            if (auto outcome = handle_item(app, std::get<0>(won), scratch)) co_return *outcome;
        } else if (won.index() == 2 && channel.closed()) {
            // The program is closing down: the service learns it from a Close frame.
            auto closing = socket->close();
            co_await std::move(closing);
            co_return Outcome::restart;
        }
        // A tick or a session change is handled at the top of the loop.
    }
}

// One connection attempt with `session` and, once open, the connection.
Task<Outcome> run_connection(App& app, LiveChannel& channel, std::uint64_t seen, const LiveSession& session,
                             const LiveFeedOptions& options, unsigned& backoff) {
    // The client looks at the URL before the headers: a URL that makes no request is a retry
    // whatever the token, and a token that cannot be a header value is a refusal.
    WsHeaders headers{{"Authorization", bearer_value(session.token)}};

    auto connecting = WebSocket::connect(app.runtime, session.url, headers, options.ws);
    auto waiting = channel.changed(seen);
    auto race = std::move(connecting) || std::move(waiting);
    auto won = co_await std::move(race);
    if (won.index() == 1) co_return Outcome::restart;
    auto& opened = std::get<0>(won);
    if (!opened) {
        const WsConnectError& error = opened.error();
        switch (error.kind) {
            case WsConnectError::Kind::invalid_url: co_return Outcome::retry;
            case WsConnectError::Kind::invalid_header: co_return Outcome::refused;
            case WsConnectError::Kind::refused:
                if (error.status == 401) co_return Outcome::refused;
                break;
            case WsConnectError::Kind::failed: break;
        }
        log::warn(log::kLive, "live connect failed: {}", error.message);
        co_return Outcome::retry;
    }

    set_live_status(app, kLiveOpen);
    std::shared_ptr<WebSocket> socket = std::move(*opened);
    const auto opened_at = app.clock->steady_now();
    auto open = stay_open(app, channel, seen, options, socket);
    Outcome outcome = co_await std::move(open);
    // Neither an accepted upgrade nor a message proves the connection: a service that accepts,
    // says one thing and drops must meet a growing back-off like one that drops at once.
    if (app.clock->steady_now() - opened_at >= options.proven_after) backoff = 1;
    // Dropping the socket closes it (a Close frame sent on a session change still goes out);
    // no closing handshake is awaited.
    co_return outcome;
}

// Whether the credential store holds exactly `token` (whatever its form), alone as stored before
// origins were kept, or with its origin.
bool stored_secret_is(App& app, std::string_view token) {
    if (!app.credentials) return false;
    auto secret = app.credentials->get_secret(session_entry());
    if (!secret || !*secret) return false;
    if (**secret == token) return true;
    auto credential = read_stored_credential(**secret);
    return credential && credential->token == token;
}

// The service refused `token`. Signs out, unless a newer session value arrived meanwhile; the
// stored credential is deleted only while it still holds the refused token.
Task<void> sign_out_refused(App& app, LiveChannel& channel, std::uint64_t seen, std::string token) {
    return app.runtime.blocking([&app, &channel, seen, token = std::move(token)] {
        auto held = lock_session();
        if (channel.version() != seen) return;
        log::warn(log::kLib, "app session rejected by server, logging out");
        if (stored_secret_is(app, token)) clear_stored_session(app);
        apply_session(app, std::nullopt, held);
    });
}

}  // namespace

void set_live_status(App& app, std::string_view status) {
    LIVE_STATUS.set(std::string(status));
    std::string payload;
    json::append_string(payload, status);
    app.emit_all("live://status", std::move(payload));
}

bool live_idle(SteadyClock::time_point last_activity, SteadyClock::time_point now, std::chrono::nanoseconds limit) {
    if (now <= last_activity) return false;
    return now - last_activity > limit;
}

Task<void> run_live_feed(App& app, std::shared_ptr<LiveChannel> channel, LiveFeedOptions options) {
    options.ws.max_message_bytes = live_message_max_bytes;
    unsigned backoff = 1;
    for (;;) {
        auto [value, seen] = channel->borrow();
        if (channel->closed() && value) co_return;  // nobody will steer the feed any more
        // A new connection (or none) starts the pages' picture of the world afresh: a page that
        // loads later must not get the last session's players.
        app.forget_snapshots("live://msg");
        if (!value) {
            set_live_status(app, kLiveOff);
            auto waiting = channel->changed(seen);
            bool changed = co_await std::move(waiting);
            if (!changed) co_return;  // closed
            continue;
        }

        set_live_status(app, backoff == 1 ? kLiveConnecting : kLiveReconnecting);
        LiveSession session = std::move(*value);
        auto connection = run_connection(app, *channel, seen, session, options, backoff);
        Outcome outcome = co_await std::move(connection);

        switch (outcome) {
            case Outcome::restart: backoff = 1; break;
            case Outcome::retry: {
                set_live_status(app, kLiveReconnecting);
                const auto pause = backoff * options.backoff_unit;
                auto pausing = options.backoff_sleep ? options.backoff_sleep(pause)
                                                     : sleep_until(*app.clock, app.clock->steady_now() + pause);
                auto waiting = channel->changed(seen);
                auto race = std::move(pausing) || std::move(waiting);
                auto won = co_await std::move(race);
                if (won.index() == 0) {
                    backoff = std::min(2 * backoff, kMaxBackoff);
                } else {
                    backoff = 2;
                }
                break;
            }
            case Outcome::refused: {
                set_live_status(app, kLiveUnauthorized);
                auto signing_out = sign_out_refused(app, *channel, seen, session.token);
                co_await std::move(signing_out);
                auto waiting = channel->changed(seen);
                bool changed = co_await std::move(waiting);
                if (!changed) co_return;
                backoff = 1;
                break;
            }
        }
    }
}

void live_follow_session(App& app) {
    app.session.observe([&app](const SessionValue& session) {
        const std::shared_ptr<LiveChannel>* live = app.parts.get<LiveState>().channel.get();
        if (!live) return;
        if (session) {
            (*live)->send(LiveSession{api_url(app.service.api_base, "/api/ws"), session->token});
        } else {
            (*live)->send(std::nullopt);
        }
    });
}

namespace {

// Whether the feed task of this process has ended, for the shutdown's wait.
struct FeedEnd {
    std::mutex lock;
    std::condition_variable ended_cv;
    bool ended = false;

    void mark() {
        {
            std::lock_guard g(lock);
            ended = true;
        }
        ended_cv.notify_all();
    }
};

Guarded<std::shared_ptr<FeedEnd>> running_feed{nullptr};

Task<void> run_live_feed_marked(App& app, std::shared_ptr<LiveChannel> channel, LiveFeedOptions options,
                                std::shared_ptr<FeedEnd> end) {
    struct MarkOnExit {
        std::shared_ptr<FeedEnd> end;
        ~MarkOnExit() { end->mark(); }
    } mark{std::move(end)};
    auto feed = run_live_feed(app, std::move(channel), std::move(options));
    co_await std::move(feed);
}

}  // namespace

void start_live_feed(App& app, std::shared_ptr<LiveChannel> channel, LiveFeedOptions options) {
    auto end = std::make_shared<FeedEnd>();
    running_feed.set(end);
    auto feed = run_live_feed_marked(app, std::move(channel), std::move(options), std::move(end));
    app.runtime.spawn(app.runtime.strand(), std::move(feed), "live feed");
}

void register_live_setup(SetupSteps& steps, LiveFeedStart start) {
    steps.add(SetupStage::services, "live feed", [start = std::move(start)](App& app) {
        auto live = std::make_shared<LiveChannel>(std::nullopt);
        start(app, live);
        app.parts.get<LiveState>().channel.set(live);
    });
}

bool stop_live_feed(App& app, std::chrono::milliseconds limit) {
    if (const std::shared_ptr<LiveChannel>* live = app.parts.get<LiveState>().channel.get()) (*live)->close();
    std::shared_ptr<FeedEnd> end = running_feed.get();
    if (!end) return true;
    std::unique_lock g(end->lock);
    return end->ended_cv.wait_for(g, limit, [&] { return end->ended; });
}

}  // namespace orvane
