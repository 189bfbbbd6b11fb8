#pragma once
// One talker heard by this player: its decoder, jitter buffer, and the volume and pan that its
// latest packet carried.
#include <cstdint>
#include <optional>
#include <span>

#include "core/time.hpp"
#include "voice/jitter.hpp"
#include "voice/opus_codec.hpp"

namespace orvane {

struct VoicePeer {
    JitterBuffer jitter;
    Clock::TimePoint last_seen;
    OpusDecoderPtr decoder;
    float volume = 0.0f;  // 0..1
    std::int8_t pan = 0;
    // Frames went by undecoded while nobody could hear this talker: the decoder's state is from
    // before them, and it starts afresh with the next frame that is heard.
    bool skipped = false;
};

inline constexpr std::size_t kMaxPeers = 64;

// Runs the tick's decision through the peer's decoder into `scratch` (960 samples). The number of
// samples written, or none (nothing to play, a reset, or a decode error).
std::optional<std::size_t> decode_peer_frame(VoicePeer& peer, JitterAction action, std::span<float> scratch);

}  // namespace orvane
