/*
 * Converts audio between the device's format and the engine's 48 kHz floats, one device buffer per
 * call. Input is mixed to mono, resampled and collected until whole frames can be sent; output is
 * interpolated from queued stereo frames and converted to the device's sample type. Position and
 * leftovers stay in the state objects between calls, so that buffers join without a seam. Those
 * objects have no lock, so one state must not be used by two threads at once.
 */
#include "voice/audio_callbacks.hpp"

#include <cmath>
#include <limits>

namespace orvane {

namespace {

constexpr std::size_t kWorkingRoom = 4096;

}  // namespace

template <>
float sample_to_float<float>(float s) {
    return s;
}
template <>
float sample_to_float<std::int16_t>(std::int16_t s) {
    // Dividing by 32,768 maps -32768 to exactly -1.0, while 32767 stays just below 1.0.
    return static_cast<float>(s) * 0x1p-15f;
}
template <>
float sample_to_float<std::int32_t>(std::int32_t s) {
    return static_cast<float>(s) * 0x1p-31f;
}
template <>
float sample_to_float<std::uint16_t>(std::uint16_t s) {
    // Unsigned samples rest at 32768; the shift is done in int so that lower values turn negative.
    return static_cast<float>(static_cast<int>(s) - 32768) * 0x1p-15f;
}

template <>
float float_to_sample<float>(float v) {
    return v;
}
template <>
std::int16_t float_to_sample<std::int16_t>(float v) {
    // NaN needs its own test: fmin and fmax ignore a NaN operand, so it would come out as full
    // scale.
    if (std::isnan(v)) return 0;
    float scaled = v * 32768.0f;
    // 1.0 scales to 32768, one more than the type holds, so the clamp must come before the cast.
    scaled = std::fmax(-32768.0f, std::fmin(32767.0f, scaled));
    return static_cast<std::int16_t>(scaled);
}
template <>
std::int32_t float_to_sample<std::int32_t>(float v) {
    if (std::isnan(v)) return 0;
    const float scaled = v * 2147483648.0f;
    // A float cannot hold 2147483647, so the test is against 2^31, and the cast is never given a
    // value out of range.
    if (scaled >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (scaled <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(scaled);
}
template <>
std::uint16_t float_to_sample<std::uint16_t>(float v) {
    // Flipping the top bit moves the signed range up by 32,768: -32768 becomes 0, 0 becomes 32768
    // and 32767 becomes 65535.
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(float_to_sample<std::int16_t>(v)) ^ 0x8000u);
}

template <>
float silence_sample<float>() {
    return 0.0f;
}
template <>
std::int16_t silence_sample<std::int16_t>() {
    return 0;
}
template <>
std::int32_t silence_sample<std::int32_t>() {
    return 0;
}
template <>
std::uint16_t silence_sample<std::uint16_t>() {
    return 32768;
}

// Draws a line from each sample to the next, with `last` standing in before the first. With step
// 0.5, last 0 and the block {1, 3}, the output is 0, 0.5, 1, 2; the next block then starts from 3.
void resample_linear(LinearResampler& r, std::span<const float> x, std::vector<float>& out) {
    const std::size_t n = x.size();
    if (n == 0) return;
    const double end = static_cast<double>(n);
    while (r.pos < end) {
        const auto i = static_cast<std::size_t>(r.pos);
        const float a = i == 0 ? r.last : x[i - 1];
        const float b = x[i];
        const auto t = static_cast<float>(r.pos - static_cast<double>(i));
        out.push_back((b - a) * t + a);
        r.pos += r.step;
    }
    // The remainder carries over and may exceed the next block: at step 2 with blocks of one
    // sample, every second block gives no output.
    r.pos -= end;
    r.last = x[n - 1];
}

// Zero channels count as one, since the callback divides by the count, and a zero rate counts as
// 48000. A rate of 44100 gives a step of 0.91875.
CaptureState::CaptureState(MicFrameSender sender, unsigned channel_count, std::uint32_t rate)
    : engine_tx(std::move(sender)), channels(channel_count == 0 ? 1 : channel_count) {
    mono.reserve(kWorkingRoom);
    resampled.reserve(kWorkingRoom);
    pending.reserve(kWorkingRoom);
    resampler.step = static_cast<double>(rate == 0 ? 48000 : rate) / 48000.0;
}

template <class T>
void voice_input_callback(CaptureState& st, std::span<const T> samples) {
    st.mono.clear();
    st.resampled.clear();
    // Integer division leaves out an incomplete frame at the end of the buffer.
    const std::size_t frames = samples.size() / st.channels;
    const float divisor = static_cast<float>(st.channels);
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (unsigned c = 0; c < st.channels; ++c) sum += sample_to_float<T>(samples[f * st.channels + c]);
        st.mono.push_back(sum / divisor);
    }
    resample_linear(st.resampler, st.mono, st.resampled);
    st.pending.insert(st.pending.end(), st.resampled.begin(), st.resampled.end());
    std::size_t sent = 0;
    // Fewer than 960 samples stay behind after each call: 500 pending plus 1,000 new ones send one
    // frame and leave 540.
    while (st.pending.size() - sent >= kFrameSamples) {
        // A frame the engine can no longer take, or has no room for, is dropped.
        (void)st.engine_tx.send(std::span<const float, kFrameSamples>(st.pending.data() + sent, kFrameSamples));
        sent += kFrameSamples;
    }
    // Erasing once after the loop moves the leftovers a single time and keeps the vector's
    // capacity.
    st.pending.erase(st.pending.begin(), st.pending.begin() + static_cast<std::ptrdiff_t>(sent));
}

// The step is the inverse of the capture one, queue frames per device frame: a 96000 device moves
// on by 0.5.
PlaybackState::PlaybackState(std::shared_ptr<OutputQueue> output, unsigned channel_count, std::uint32_t rate)
    : queue(std::move(output)),
      channels(channel_count == 0 ? 1 : channel_count),
      step(48000.0 / static_cast<double>(rate == 0 ? 48000 : rate)) {
    // Resized, not just reserved, because the queue writes into existing elements. This also
    // limits one buffer to 16,384 queue frames.
    taken.resize(kWorkingRoom * 4);
}

template <class T>
void voice_output_callback(PlaybackState& st, std::span<T> samples) {
    const std::size_t frames = samples.size() / st.channels;
    // How many queue frames this buffer moves past: one each time the position crosses a whole
    // number. They are taken in one go, so the engine's push waits at most for this copy.
    std::size_t needed = 0;
    // A dry run on a copy, with the same arithmetic as the real loop below, so both count alike.
    // From position 1.0 with step 0.5, four device frames need two queue frames. `st.pos` must
    // stay untouched until the take succeeds.
    double pos = st.pos;
    for (std::size_t f = 0; f < frames; ++f) {
        while (pos >= 1.0) {
            ++needed;
            pos -= 1.0;
        }
        pos += st.step;
    }
    std::span<StereoFrame> room(st.taken.data(), std::min(needed, st.taken.size()));
    const auto got = st.queue->try_take(room);
    if (!got) {
        // The engine is pushing right now: this buffer is silence and nothing moves.
        std::fill(samples.begin(), samples.end(), silence_sample<T>());
        return;
    }
    std::size_t next = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        while (st.pos >= 1.0) {
            st.prev = st.cur;
            // When the queue gave too few frames, blank ones take their place and the position
            // still advances, so the sound slides to silence over one queue frame.
            st.cur = next < *got ? st.taken[next++] : StereoFrame{};
            st.pos -= 1.0;
        }
        const auto t = static_cast<float>(st.pos);
        const float left = (st.cur.left - st.prev.left) * t + st.prev.left;
        const float right = (st.cur.right - st.prev.right) * t + st.prev.right;
        st.pos += st.step;
        T* out = samples.data() + f * st.channels;
        if (st.channels == 1) {
            // A single speaker gets the average of both sides, which keeps the sum within range.
            out[0] = float_to_sample<T>((left + right) * 0.5f);
            continue;
        }
        out[0] = float_to_sample<T>(left);
        out[1] = float_to_sample<T>(right);
        // Channels past the first two stay silent; for plain stereo this range is empty.
        std::fill(out + 2, out + st.channels, silence_sample<T>());
    }
}

// The callback templates are defined only in this file, so a further sample type needs its own
// lines here or it will not link.
template void voice_input_callback<float>(CaptureState&, std::span<const float>);
template void voice_input_callback<std::int16_t>(CaptureState&, std::span<const std::int16_t>);
template void voice_input_callback<std::int32_t>(CaptureState&, std::span<const std::int32_t>);
template void voice_input_callback<std::uint16_t>(CaptureState&, std::span<const std::uint16_t>);
template void voice_output_callback<float>(PlaybackState&, std::span<float>);
template void voice_output_callback<std::int16_t>(PlaybackState&, std::span<std::int16_t>);
template void voice_output_callback<std::int32_t>(PlaybackState&, std::span<std::int32_t>);
template void voice_output_callback<std::uint16_t>(PlaybackState&, std::span<std::uint16_t>);

}  // namespace orvane
