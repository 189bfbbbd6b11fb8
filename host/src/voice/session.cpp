/*
 * Keeps a voice WebSocket open to the latest target and carries data both ways. An outer loop
 * waits for a target, opens a connection and decides from how it ended whether to retry, switch
 * target or wait. Inside a connection, one loop serves the socket, the outgoing packets, the ping
 * and deadline timer, and new targets. Incoming binary goes to the engine, while control messages
 * and connection states go to the shared status. Packets pass in either direction only after the
 * server's Ready.
 */
#include "voice/session.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <random>
#include <utility>
#include <variant>

#include "core/log.hpp"
#include "core/time.hpp"
#include "voice/control.hpp"

namespace orvane {

namespace {

using namespace asio::experimental::awaitable_operators;
using SteadyClock = std::chrono::steady_clock;

// Counted in units of backoff_unit: connections that keep failing are followed by pauses of 1, 2,
// 4, 8 and then again 8 units.
constexpr unsigned kMaxBackoff = 8;

// How one connection ended.
struct ConnectionEnd {
    // run answers closed with a retry unless the close code rules it out, stop by dropping the
    // target and showing an error, and retarget by going on with the target it carries.
    enum class Kind { closed, stop, retarget };
    Kind kind = Kind::closed;
    std::optional<std::uint16_t> code;  // closed: the close frame's code
    bool ready = false;                 // closed: the server had declared the connection ready
    VoiceTarget target;                 // retarget: the message as it came
    bool proven = false;                // closed: ready, and open for proven_after

    // Leaves proven false; run_connection fills it in once it knows how long the connection was
    // open.
    static ConnectionEnd closed(std::optional<std::uint16_t> code, bool ready) {
        return {Kind::closed, code, ready, std::nullopt};
    }
    static ConnectionEnd stop() { return {Kind::stop, std::nullopt, false, std::nullopt}; }
    static ConnectionEnd retarget(VoiceTarget target) { return {Kind::retarget, std::nullopt, false, std::move(target)}; }
};

// Where a wait between several sources starts looking, so that none of them is favoured.
unsigned first_source(unsigned count) {
    thread_local std::minstd_rand pick{std::random_device{}()};
    return static_cast<unsigned>(pick() % count);
}

class Session {
public:
    explicit Session(VoiceSessionParts parts) : p_(std::move(parts)) {
        if (!p_.options.now_ms) p_.options.now_ms = [] { return now_unix_ms(); };
        // This clock only measures proven_after; the ticks and deadlines in stay_open read the
        // steady clock directly.
        if (!p_.options.clock) p_.options.clock = &real_clock();
    }

    Task<void> run();

private:
    // One connection state row: `status` with the round trip, game flag and radius cleared.
    void write_state(std::string_view status) {
        p_.status->with_lock([&](VoiceStatus& s) {
            s.status = status;
            s.rttMs.reset();
            s.inGame = false;
            s.radius = 0;
        });
    }

    void write_stop() {
        p_.status->with_lock([&](VoiceStatus& s) {
            s.status = voice_state::error;
            s.rttMs.reset();
            s.inGame = false;
            s.radius = 0;
            s.error = std::string(kVoiceAddressError);
        });
    }

    // Applies one control message of the server; the ready flag follows In::Ready.
    void apply(const In& message, bool& ready) {
        std::visit(
            [&](const auto& m) {
                using M = std::decay_t<decltype(m)>;
                if constexpr (std::is_same_v<M, In::Ready>) {
                    // The flag is a local of stay_open passed by reference, so this lets packets
                    // through and lifts the ready limit from the next check on.
                    ready = true;
                    p_.status->with_lock([&](VoiceStatus& s) {
                        s.status = voice_state::open;
                        s.radius = m.radius;
                    });
                } else if constexpr (std::is_same_v<M, In::Pong>) {
                    const std::uint32_t rtt = voice_round_trip_ms(m.c, p_.options.now_ms());
                    p_.status->with_lock([&](VoiceStatus& s) { s.rttMs = rtt; });
                } else {
                    p_.status->with_lock([&](VoiceStatus& s) { s.inGame = m.inGame; });
                }
            },
            message.message);
    }

    // What one item from the socket means; none: the connection goes on.
    std::optional<ConnectionEnd> take_item(std::expected<WsMessage, WsError>& item, bool& ready) {
        if (!item) {
            // A cancelled read says nothing about the server, so the connection goes on; other
            // errors count as a drop without a close code.
            if (item.error().kind == WsError::Kind::cancelled) return std::nullopt;
            return ConnectionEnd::closed(std::nullopt, ready);
        }
        switch (item->kind) {
            case WsMessage::Kind::text:
                if (auto message = parse_voice_message(item->data)) apply(*message, ready);
                return std::nullopt;
            case WsMessage::Kind::binary:
                if (ready) p_.engine.send(voice_msg::Packet{std::move(item->bytes)});
                return std::nullopt;
            case WsMessage::Kind::close: return ConnectionEnd::closed(item->close_code, ready);
            case WsMessage::Kind::ping:
            case WsMessage::Kind::pong:
            case WsMessage::Kind::too_large: return std::nullopt;
        }
        return std::nullopt;
    }

    Task<ConnectionEnd> run_connection(const VoiceTargetAddress& target);
    Task<ConnectionEnd> stay_open(std::shared_ptr<WebSocket> socket);

    VoiceSessionParts p_;
};

Task<ConnectionEnd> Session::run_connection(const VoiceTargetAddress& target) {
    std::string authorization = "Bearer " + target.token;
    // A token that would bend the request is never sent.
    if (!ws_header_value_valid(authorization)) co_return ConnectionEnd::stop();
    WsHeaders headers{{"Authorization", std::move(authorization)}};
    WsOptions options = p_.options.ws;
    options.handshake_timeout = std::min(options.handshake_timeout, p_.options.connect_limit);

    // The deadline runs from here and covers the whole opening.
    auto connecting = WebSocket::connect(*p_.runtime, target.url, headers, options);
    auto deadline = sleep_for(p_.options.connect_limit);
    auto waiting = p_.targets->ready();
    auto race = std::move(connecting) || std::move(deadline) || std::move(waiting);
    // Waits for the first of the three and cancels the others. The index follows the order above:
    // 0 the connection attempt, 1 the time limit, 2 the target channel.
    auto won = co_await std::move(race);
    if (won.index() == 1) co_return ConnectionEnd::closed(std::nullopt, false);
    if (won.index() == 2) {
        if (auto next = p_.targets->try_receive()) co_return ConnectionEnd::retarget(std::move(*next));
        co_return ConnectionEnd::stop();
    }
    auto& opened = std::get<0>(won);
    if (!opened) {
        switch (opened.error().kind) {
            // The same URL or header would fail again, so these end the attempts, while a refused
            // or failed connection goes the way of a retry.
            case WsConnectError::Kind::invalid_url:
            case WsConnectError::Kind::invalid_header: co_return ConnectionEnd::stop();
            case WsConnectError::Kind::refused:
            case WsConnectError::Kind::failed: co_return ConnectionEnd::closed(std::nullopt, false);
        }
    }
    std::shared_ptr<WebSocket> socket = std::move(*opened);
    const auto opened_at = p_.options.clock->steady_now();
    auto open = stay_open(socket);
    ConnectionEnd end = co_await std::move(open);
    // The time counts from the opened socket, not from Ready, but without Ready no length of time
    // is enough.
    end.proven = end.ready && p_.options.clock->steady_now() - opened_at >= p_.options.proven_after;
    // Dropping the socket drops the connection; a Close frame already begun still goes out.
    socket->shutdown();
    co_return end;
}

// Each turn handles one event. It first polls the four sources without waiting, and only when none
// has anything does it suspend until one wakes it. The loop is left only through co_return, with
// the reason as the result.
Task<ConnectionEnd> Session::stay_open(std::shared_ptr<WebSocket> socket) {
    // Packets made while no connection was open are stale.
    while (p_.packets->try_receive()) {
    }
    bool ready = false;
    // A keepalive of zero would otherwise become a division by zero where the next tick is placed.
    const auto period = std::max(p_.options.keepalive, std::chrono::milliseconds(1));
    const SteadyClock::time_point start = SteadyClock::now();
    // Ticks lie on a grid from start: with a period of 100 ms, a tick handled at 250 ms puts the
    // next at 300 ms, since 250 / 100 + 1 is 3.
    SteadyClock::time_point next_tick = start;  // the first ping goes out at once
    SteadyClock::time_point last_heard = start;
    // The connection ends here unless the server speaks: Ready in time, then anything now and then.
    const auto deadline = [&] {
        const SteadyClock::time_point idle = last_heard + p_.options.idle_limit;
        // Before Ready the earlier limit counts. With an idle limit of 30 s and a ready limit of
        // 10 s, a server that talks but never says Ready is dropped 10 s after start.
        return ready ? idle : std::min(idle, start + p_.options.ready_limit);
    };

    enum Source : unsigned { socket_item, packet, tick, target, kSources };
    for (;;) {
        // Whatever is ready already, looked at from a random source on.
        const unsigned first = first_source(kSources);
        std::optional<unsigned> due;
        std::optional<std::expected<WsMessage, WsError>> item;
        std::optional<std::vector<std::uint8_t>> bytes;
        // Two layers: the outer optional tells whether a message came, and the VoiceTarget inside
        // may itself be empty, which switches voice off.
        std::optional<VoiceTarget> retarget;
        for (unsigned k = 0; k < kSources && !due; ++k) {
            // With first = 2 the order is tick, target, socket_item, packet. The search stops at
            // the first hit, so nothing is taken from a second source and then lost.
            const unsigned source = (first + k) % kSources;
            switch (source) {
                case socket_item:
                    if ((item = socket->try_read())) due = source;
                    break;
                case packet:
                    if ((bytes = p_.packets->try_receive())) due = source;
                    break;
                case tick:
                    if (SteadyClock::now() >= std::min(next_tick, deadline())) due = source;
                    break;
                case target:
                    if ((retarget = p_.targets->try_receive()) || p_.targets->finished()) due = source;
                    break;
            }
        }

        if (!due) {
            auto reading = socket->read();
            auto queued = p_.packets->ready();
            auto ticking = sleep_until(std::min(next_tick, deadline()));
            auto waiting = p_.targets->ready();
            auto race = std::move(reading) || std::move(queued) || std::move(ticking) || std::move(waiting);
            auto won = co_await std::move(race);
            // The other three waits only signal and deliver nothing, so the polling above has to
            // fetch what they announced.
            if (won.index() != 0) continue;  // the next turn takes what became ready
            // A finished read has already taken its message off the socket, so it must be handled
            // in this turn.
            item = std::move(std::get<0>(won));
            due = socket_item;
        }

        switch (*due) {
            case socket_item:
                // Any message counts as a sign of life, even one that take_item ignores; a read
                // error does not.
                if (*item) last_heard = SteadyClock::now();
                if (auto end = take_item(*item, ready)) co_return std::move(*end);
                break;
            case packet:
                // The packet has already left the queue, so before Ready it is dropped rather than
                // sent late.
                if (ready) {
                    auto sending = socket->send_binary(std::move(*bytes));
                    auto sent = co_await std::move(sending);
                    if (!sent) co_return ConnectionEnd::closed(std::nullopt, ready);
                }
                break;
            case tick: {
                const auto now = SteadyClock::now();
                if (now >= deadline()) {
                    if (ready) {
                        log::warn(log::kLib, "voice socket idle, reconnecting");
                    } else {
                        log::warn(log::kLib, "voice relay not ready in time, reconnecting");
                    }
                    co_return ConnectionEnd::closed(std::nullopt, ready);
                }
                if (now < next_tick) break;
                // Missed ticks are skipped: the next one keeps to the grid counted from the start.
                next_tick = start + period * ((now - start) / period + 1);
                auto pinging = socket->send_text(voice_ping_text(p_.options.now_ms()));
                auto sent = co_await std::move(pinging);
                if (!sent) co_return ConnectionEnd::closed(std::nullopt, ready);
                break;
            }
            case target: {
                auto closing = socket->close();
                co_await std::move(closing);
                if (retarget) co_return ConnectionEnd::retarget(std::move(*retarget));
                co_return ConnectionEnd::stop();
            }
        }
    }
}

// An empty current means waiting for a target, a set one means connecting or retrying. Each way a
// connection can end either keeps, replaces or clears current before the next turn, and the
// coroutine returns only when the target channel is closed.
Task<void> Session::run() {
    VoiceTarget current;
    unsigned backoff = 1;
    bool first_attempt = true;
    for (;;) {
        if (!current) {
            auto waiting = p_.targets->ready();
            bool has = co_await std::move(waiting);
            auto next = p_.targets->try_receive();
            if (!next) {
                if (!has && p_.targets->finished()) co_return;
                continue;
            }
            if (!*next) {
                write_state(voice_state::off);
                continue;
            }
            current = std::move(*next);
            backoff = 1;
            first_attempt = true;
        }

        write_state(first_attempt ? voice_state::connecting : voice_state::reconnecting);
        first_attempt = false;
        VoiceTargetAddress target = *current;
        auto connection = run_connection(target);
        ConnectionEnd end = co_await std::move(connection);

        switch (end.kind) {
            case ConnectionEnd::Kind::retarget:
                current = std::move(end.target);
                if (current) {
                    backoff = 1;
                    first_attempt = true;
                } else {
                    write_state(voice_state::off);
                }
                continue;
            case ConnectionEnd::Kind::stop:
                current.reset();
                // The engine is told only where the session gives up on the target; after a plain
                // drop it hears nothing, because a reconnect follows.
                p_.engine.send(voice_msg::SetActive{false});
                write_stop();
                continue;
            case ConnectionEnd::Kind::closed: break;
        }

        // A missing code equals neither constant, so a drop without a close frame goes on to the
        // retry below.
        if (end.code == kVoiceUnauthorizedClose || end.code == kVoiceOffClose) {
            current.reset();
            p_.engine.send(voice_msg::SetActive{false});
            write_state(end.code == kVoiceUnauthorizedClose ? voice_state::unauthorized : voice_state::off);
            continue;
        }
        // A relay that says Ready and drops must meet a growing back-off: only a connection that
        // stayed open a while starts it over.
        if (end.proven) backoff = 1;
        write_state(voice_state::reconnecting);
        const std::chrono::milliseconds pause = backoff * p_.options.backoff_unit;
        auto pausing = p_.options.backoff_sleep ? p_.options.backoff_sleep(pause) : sleep_for(pause);
        auto waiting = p_.targets->ready();
        auto race = std::move(pausing) || std::move(waiting);
        auto won = co_await std::move(race);
        if (won.index() == 0) {
            // Doubles only after a pause that ran to its end; a new target cuts the pause short
            // and starts again from 1.
            backoff = std::min(2 * backoff, kMaxBackoff);
            continue;
        }
        auto next = p_.targets->try_receive();
        if (!next) co_return;  // closed: nobody will steer the session any more
        current = std::move(*next);
        if (current) {
            backoff = 1;
            first_attempt = true;
        } else {
            write_state(voice_state::off);
        }
    }
}

}  // namespace

std::uint32_t voice_round_trip_ms(std::uint64_t sent_ms, std::uint64_t now_ms) {
    // The subtraction is unsigned: sent at 1000 and now 990, as after a clock set back, would wrap
    // to a huge number instead of 0.
    if (sent_ms > now_ms) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(now_ms - sent_ms, UINT32_MAX));
}

Task<void> voice_session(VoiceSessionParts parts) {
    // Lives in this coroutine's frame until run has finished, because run uses the object across
    // its suspensions.
    Session session(std::move(parts));
    auto running = session.run();
    co_await std::move(running);
}

}  // namespace orvane
