/*
 * Turns one tick's jitter decision into at most one call on the peer's own Opus decoder. Each kind
 * of action picks a payload, or none, and the FEC flag. A tick without sound and a decoder error
 * both come back as nullopt.
 */
#include "voice/peer.hpp"

#include <climits>
#include <type_traits>

namespace orvane {

namespace {

std::optional<std::size_t> decode(OpusDecoder* decoder, const std::vector<std::uint8_t>* payload,
                                  std::span<float> scratch, int fec) {
    // An empty payload is passed as no data at all, which asks libopus to conceal.
    const unsigned char* data = payload && !payload->empty() ? payload->data() : nullptr;
    const auto size = data ? static_cast<opus_int32>(payload->size()) : 0;
    const int n = opus_decode_float(decoder, data, size, scratch.data(), static_cast<int>(scratch.size()), fec);
    if (n < 0) return std::nullopt;
    return static_cast<std::size_t>(n);
}

}  // namespace

std::optional<std::size_t> decode_peer_frame(VoicePeer& peer, JitterAction action, std::span<float> scratch) {
    // The span's length is passed to libopus as the frame size, which for concealment and FEC also
    // sets how much missing audio is rebuilt.
    scratch = scratch.first(std::min(scratch.size(), kFrameSamples));
    return std::visit(
        [&](auto& a) -> std::optional<std::size_t> {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, jitter_action::Nothing>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<A, jitter_action::Decode>) {
                return decode(peer.decoder.get(), &a.payload, scratch, 0);
            } else if constexpr (std::is_same_v<A, jitter_action::DecodeFec>) {
                // Flag 1 has libopus rebuild the frame before this payload from the redundant data
                // inside it, not the payload's own frame.
                return decode(peer.decoder.get(), &a.payload, scratch, 1);
            } else if constexpr (std::is_same_v<A, jitter_action::Conceal>) {
                return decode(peer.decoder.get(), nullptr, scratch, 0);
            } else {
                opus_decoder_ctl(peer.decoder.get(), OPUS_RESET_STATE);
                return std::nullopt;
            }
        },
        action);
}

}  // namespace orvane
