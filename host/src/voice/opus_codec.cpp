/*
 * Creates the mono Opus encoder and decoder and encodes single frames, passing libopus's error
 * codes on to the caller.
 */
#include "voice/opus_codec.hpp"

#include <climits>

namespace orvane {

std::expected<OpusEncoderPtr, int> make_voice_encoder() {
    int error = OPUS_OK;
    OpusEncoderPtr encoder(opus_encoder_create(kVoiceRate, 1, OPUS_APPLICATION_VOIP, &error));
    if (error != OPUS_OK || !encoder) return std::unexpected(error != OPUS_OK ? error : OPUS_ALLOC_FAIL);
    // Results ignored: a refused setting leaves libopus's default, and voice still works.
    opus_encoder_ctl(encoder.get(), OPUS_SET_BITRATE(24000));
    // libopus adds recovery data only when FEC is on and the expected loss below is above zero, so
    // the two settings belong together.
    opus_encoder_ctl(encoder.get(), OPUS_SET_INBAND_FEC(1));
    opus_encoder_ctl(encoder.get(), OPUS_SET_PACKET_LOSS_PERC(10));
    return encoder;
}

std::expected<OpusDecoderPtr, int> make_voice_decoder() {
    int error = OPUS_OK;
    OpusDecoderPtr decoder(opus_decoder_create(kVoiceRate, 1, &error));
    if (error != OPUS_OK || !decoder) return std::unexpected(error != OPUS_OK ? error : OPUS_ALLOC_FAIL);
    return decoder;
}

int encode_voice_frame(OpusEncoder* encoder, std::span<const float> samples, std::span<std::uint8_t> out) {
    // Keeps the cast below from overflowing. With one channel, the sample count is also the frame
    // size, which must be an Opus length such as 960.
    if (samples.size() > INT_MAX) return OPUS_BAD_ARG;
    return opus_encode_float(encoder, samples.data(), static_cast<int>(samples.size()), out.data(),
                             static_cast<opus_int32>(out.size()));
}

}  // namespace orvane
