// Receive: the talkers heard, their packets and their expiry.
#include <iterator>

#include "voice/engine.hpp"
#include "voice/packet.hpp"

namespace orvane {

void handle_voice_packet(VoiceEngine& e, std::span<const std::uint8_t> bytes) {
    const auto packet = read_incoming_packet(bytes);
    if (!packet) return;
    auto it = e.peers.find(packet->sender);
    if (it == e.peers.end()) {
        if (e.peers.size() >= kMaxPeers) return;
        auto decoder = make_voice_decoder();
        if (!decoder) return;  // the sender's next packet tries again
        it = e.peers.try_emplace(packet->sender).first;
        it->second.decoder = std::move(*decoder);
    }
    VoicePeer& peer = it->second;
    peer.volume = static_cast<float>(packet->volume) / 255.0f;
    peer.pan = packet->pan;
    peer.last_seen = e.clock.steady_now();
    // An empty frame means something only as the end of a talk spurt.
    if (packet->payload.empty() && !packet->end()) return;
    if (e.output_paused && peer.volume * master_volume(e) == 0.0f) {
        // The speakers sleep and this talker cannot be heard: nothing is kept to be played late
        // once they can, and their decoder starts afresh then.
        jitter_reset(peer.jitter);
        peer.skipped = true;
        return;
    }
    jitter_push(peer.jitter, packet->seq, std::vector<std::uint8_t>(packet->payload.begin(), packet->payload.end()),
                packet->end());
}

void expire_peers(VoiceEngine& e, Clock::TimePoint now) {
    // A last_seen later than now (another clock reading) counts as not elapsed.
    std::erase_if(e.peers, [&](const auto& entry) {
        const auto seen = entry.second.last_seen;
        return seen <= now && now - seen >= kPeerTimeout;
    });
}

}  // namespace orvane
