// Capture processing and transmit: what one microphone frame does on the engine thread.
#include <algorithm>
#include <cmath>

#include "voice/engine.hpp"
#include "voice/packet.hpp"

namespace orvane {

float apply_gain_and_measure(std::span<float> samples, float gain) {
    float sum = 0.0f;
    for (float& x : samples) {
        // fmaxf first, so that a NaN (0 × an infinite gain) clamps to a bound.
        x = std::fminf(1.0f, std::fmaxf(-1.0f, x * gain));
        sum += x * x;
    }
    float mean = sum / static_cast<float>(samples.size());
    if (!(mean >= 1e-9f)) mean = 1e-9f;  // below the floor, or NaN for an empty frame
    const float db = std::fminf(0.0f, std::fmaxf(-90.0f, 10.0f * std::log10(mean)));
    return std::roundf(db);
}

void build_voice_packet(VoiceEngine& e, std::uint8_t flags, std::span<const std::uint8_t> payload) {
    const auto ms = static_cast<std::uint32_t>(e.clock.unix_ms());
    auto packet = make_voice_packet(flags, e.out_seq, ms, payload);
    ++e.out_seq;
    if (e.packet_tx) e.packet_tx(std::move(packet));
}

namespace {

bool decide_talking(VoiceEngine& e, float level) {
    const VoiceSettings& s = e.settings;
    if (s.muted || s.deafened) return false;
    if (s.mode == "vad") {
        if (level >= s.vadThreshold) {
            e.vad_hangover = kVadHangoverFrames;
            return true;
        }
        if (e.vad_hangover > 0) {
            --e.vad_hangover;
            return true;
        }
        return false;
    }
    return e.key_down && e.key_down(e.ptt_vk);
}

}  // namespace

void process_mic_frame(VoiceEngine& e, std::span<float> samples) {
    const float level = apply_gain_and_measure(samples, e.settings.micGain);
    const bool talking = decide_talking(e, level);

    bool connected = false;
    e.voice_status->with_lock([&](VoiceStatus& s) {
        s.level = level;
        s.talking = talking;
        connected = s.status == voice_state::open;
    });

    if (e.settings.echo && talking) {
        for (float x : samples) e.echo_ring.push_back(x);
        if (e.echo_ring.size() > kEchoKeep) e.echo_ring.pop_front(e.echo_ring.size() - kEchoKeep);
    }

    const std::uint8_t friends = e.settings.friends ? FLAG_FRIENDS : 0;
    if (talking && connected) {
        const int n = encode_voice_frame(e.encoder.get(), samples, e.encode_buf);
        // A frame Opus refuses sends nothing; the spurt goes on.
        if (n >= 0) build_voice_packet(e, friends, std::span(e.encode_buf).first(static_cast<std::size_t>(n)));
    } else if (!talking && e.was_talking && connected) {
        build_voice_packet(e, friends | FLAG_END, {});
    }
    e.was_talking = talking;
}

}  // namespace orvane
