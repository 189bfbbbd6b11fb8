// The mix of one 20 ms tick: every talker panned and scaled, plus the echo, clipped once.
#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "voice/engine.hpp"

namespace orvane {

PanGains pan_gains(std::int8_t pan, bool pan_on) {
    if (!pan_on) return {1.0f, 1.0f};
    const float p = std::fminf(1.0f, std::fmaxf(-1.0f, static_cast<float>(pan) / 127.0f));
    const float a = (p + 1.0f) * 0.7853982f;
    return {std::cos(a) * 1.4142135f, std::sin(a) * 1.4142135f};
}

float master_volume(const VoiceEngine& e) { return e.settings.deafened ? 0.0f : e.settings.volume; }

void mix_tick(VoiceEngine& e) {
    e.mix_left.fill(0.0f);
    e.mix_right.fill(0.0f);
    e.scratch.fill(0.0f);
    const float master = master_volume(e);

    for (auto& [sender, peer] : e.peers) {
        // Every buffer keeps its pace, also while deafened or while a talker is out of range; a
        // talker nobody can hear is not decoded at all (decoding is nearly all of a tick's work).
        JitterAction action = jitter_pop(peer.jitter);
        const float g = peer.volume * master;
        if (g == 0.0f) {
            peer.skipped = peer.skipped || !std::holds_alternative<jitter_action::Nothing>(action);
            continue;
        }
        if (std::exchange(peer.skipped, false)) opus_decoder_ctl(peer.decoder.get(), OPUS_RESET_STATE);
        auto n = decode_peer_frame(peer, std::move(action), e.scratch);
        if (!n || *n == 0) continue;
        const PanGains gains = pan_gains(peer.pan, e.settings.pan);
        const std::size_t count = std::min(kFrameSamples, *n);
        for (std::size_t i = 0; i < count; ++i) {
            const float x = e.scratch[i] * g;
            e.mix_left[i] += gains.left * x;
            e.mix_right[i] += gains.right * x;
        }
    }

    if (e.settings.echo) {
        const std::size_t m = std::min(kFrameSamples, e.echo_ring.size());
        for (std::size_t i = 0; i < m; ++i) {
            const float x = e.echo_ring[i] * master;
            e.mix_left[i] += x;
            e.mix_right[i] += x;
        }
        e.echo_ring.pop_front(m);
    } else {
        e.echo_ring.clear();
    }

    e.output_queue->append_mix(e.mix_left, e.mix_right);
}

}  // namespace orvane
