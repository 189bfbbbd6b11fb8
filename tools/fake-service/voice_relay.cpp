/*
 * Passes each valid voice packet from one WebSocket client to all the others, adding volume, pan
 * and the sender's id. Each connection stays in serve() for its whole life: token check,
 * registration, a ready message, then a loop that answers pings and relays binary packets. The
 * list of open peers and the counters share one mutex, while each peer has its own for sending.
 */
#include "voice_relay.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::fake {

namespace {

constexpr std::size_t kOutgoingHeader = 8;

struct Peer {
    WsConnection* connection = nullptr;
    std::uint64_t id = 0;
    std::mutex sending;  // one send at a time on a connection
    bool gone = false;   // the connection has ended: nothing more is sent to it

    bool send(bool text, std::string_view data) {
        std::lock_guard g(sending);
        if (gone) return false;
        return text ? connection->send_text(data) : connection->send_binary(data);
    }
};

std::string incoming_packet(std::string_view packet, const VoiceRelayOptions& o, std::uint64_t sender) {
    // The first 8 bytes stay, volume goes to byte 8, pan to byte 9 and the sender to bytes 10 to
    // 17, high byte first (258 ends in 01 02); the rest follows from byte 18. relay() has already
    // checked that the packet has those 8 bytes.
    std::string out(packet.substr(0, kOutgoingHeader));
    out.push_back(static_cast<char>(o.volume));
    out.push_back(static_cast<char>(o.pan));
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((sender >> shift) & 0xFF));
    out.append(packet.substr(kOutgoingHeader));
    return out;
}

// The pong for a ping text; empty for anything else.
std::string pong_for(std::string_view text) {
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (!message.is_object() || message.value("type", "") != "ping") return {};
    auto c = message.find("c");
    // Only a non-negative integer is echoed; -1, 1.5 or "1" gets no pong.
    if (c == message.end() || !c->is_number_unsigned()) return {};
    return R"({"type":"pong","c":)" + std::to_string(c->get<std::uint64_t>()) + "}";
}

}  // namespace

struct VoiceRelay::State {
    const WebService* accounts = nullptr;
    VoiceRelayOptions options;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<std::shared_ptr<Peer>> open;
    std::uint64_t next_id = 1;
    std::size_t relayed = 0;

    void relay(const Peer& from, std::string_view packet) {
        if (packet.size() < kOutgoingHeader || static_cast<unsigned char>(packet[0]) != 1) return;
        const std::string out = incoming_packet(packet, options, from.id);
        // Sending happens from this copy after the lock is released, so a slow listener doesn't
        // block joins, leaves or other relays. The shared pointers keep each Peer valid meanwhile.
        std::vector<std::shared_ptr<Peer>> listeners;
        {
            std::lock_guard g(lock);
            ++relayed;
            for (const auto& peer : open) {
                if (peer.get() != &from) listeners.push_back(peer);
            }
        }
        for (const auto& peer : listeners) peer->send(false, out);
    }

    void serve(WsConnection& connection) {
        std::string value = connection.request().header("authorization");
        if (!value.starts_with("Bearer ") || !accounts->is_valid(value.substr(7))) {
            // The handshake has to be completed first, since a WebSocket close code can only be
            // sent on an open connection.
            connection.accept();
            connection.close(4401, "unauthorized");
            return;
        }
        if (!connection.accept()) return;
        auto peer = std::make_shared<Peer>();
        peer->connection = &connection;
        {
            std::lock_guard g(lock);
            peer->id = next_id++;
            // From here other clients' packets can reach this peer, even before its ready message.
            open.push_back(peer);
        }
        changed.notify_all();
        peer->send(true, R"({"type":"ready","radius":)" + std::to_string(options.radius) + "}");
        for (;;) {
            auto event = connection.next(std::chrono::hours(1));
            // An hour without an event is no reason to hang up; the loop just waits again.
            if (!event) continue;
            if (event->kind == WsEvent::Kind::ended) break;
            if (event->kind == WsEvent::Kind::text) {
                if (std::string pong = pong_for(event->data); !pong.empty()) peer->send(true, pong);
            } else if (event->kind == WsEvent::Kind::binary) {
                relay(*peer, event->data);
            }
        }
        {
            // Leaving the list first keeps new relays from picking this peer. One that copied the
            // list earlier may still hold it, and `gone` then stops it from using the dead
            // connection.
            std::lock_guard g(lock);
            std::erase(open, peer);
        }
        changed.notify_all();
        // A relay to this connection still under way finishes before the connection goes.
        std::lock_guard g(peer->sending);
        peer->gone = true;
    }
};

VoiceRelay::VoiceRelay(FakeService& service, const WebService& accounts, VoiceRelayOptions options)
    : state_(std::make_shared<State>()) {
    state_->accounts = &accounts;
    state_->options = options;
    service.websocket(std::string(kVoicePath), [state = state_](WsConnection& c) { state->serve(c); });
}

std::size_t VoiceRelay::open_count() const {
    std::lock_guard g(state_->lock);
    return state_->open.size();
}

bool VoiceRelay::wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock g(state_->lock);
    // The predicate is tested before waiting and after each join or leave, so enough open
    // connections return true at once.
    return state_->changed.wait_for(g, timeout, [&] { return state_->open.size() >= count; });
}

std::size_t VoiceRelay::relayed() const {
    std::lock_guard g(state_->lock);
    return state_->relayed;
}

}  // namespace orvane::fake
