#pragma once
// libopus handles as owned objects: 48 kHz mono voice, 20 ms frames.
#include <opus.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

namespace orvane {

inline constexpr int kVoiceRate = 48000;
inline constexpr std::size_t kFrameSamples = 960;    // 20 ms at 48 kHz
inline constexpr std::size_t kMaxOpusFrameBytes = 1275;

struct OpusEncoderFree {
    void operator()(OpusEncoder* e) const { opus_encoder_destroy(e); }
};
struct OpusDecoderFree {
    void operator()(OpusDecoder* d) const { opus_decoder_destroy(d); }
};
using OpusEncoderPtr = std::unique_ptr<OpusEncoder, OpusEncoderFree>;
using OpusDecoderPtr = std::unique_ptr<OpusDecoder, OpusDecoderFree>;

// The voice encoder: VoIP application, 24 kbit/s, in-band FEC, tuned for 10 % loss. The error is
// libopus's code.
std::expected<OpusEncoderPtr, int> make_voice_encoder();
std::expected<OpusDecoderPtr, int> make_voice_decoder();

// Encodes one frame into `out`; the byte count, or libopus's (negative) error.
int encode_voice_frame(OpusEncoder* encoder, std::span<const float> samples, std::span<std::uint8_t> out);

}  // namespace orvane
