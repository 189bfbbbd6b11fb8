#pragma once
// The two device callbacks of voice chat. Capture turns whatever the microphone delivers (any
// channel count and rate, four sample types) into mono 48 kHz frames of 960 samples for the
// engine; playback feeds the speakers from the stereo output queue. Each converts the rate with
// its own linear interpolator (no filtering). Neither ever waits, and once their working arrays
// are sized at opening, neither allocates.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "voice/engine_channel.hpp"
#include "voice/output_queue.hpp"

namespace orvane {

struct LinearResampler {
    double step = 1.0;  // input samples per output sample
    double pos = 0.0;   // read position of the next output, in input samples from the next block
    float last = 0.0f;  // the previous block's last sample
};

// Appends the resampled `input` to `output`; the output runs one input sample behind.
void resample_linear(LinearResampler& r, std::span<const float> input, std::vector<float>& output);

struct CaptureState {
    CaptureState(MicFrameSender sender, unsigned channel_count, std::uint32_t rate);

    MicFrameSender engine_tx;
    unsigned channels;
    std::vector<float> mono;
    std::vector<float> resampled;
    std::vector<float> pending;
    LinearResampler resampler;
};

// One microphone buffer of interleaved samples of type T (float, int16_t, int32_t, uint16_t).
template <class T>
void voice_input_callback(CaptureState& state, std::span<const T> samples);

struct PlaybackState {
    PlaybackState(std::shared_ptr<OutputQueue> output, unsigned channel_count, std::uint32_t rate);

    std::shared_ptr<OutputQueue> queue;
    unsigned channels;
    double pos = 1.0;
    StereoFrame prev;
    StereoFrame cur;
    double step;
    std::vector<StereoFrame> taken;  // the frames taken from the queue for one buffer
};

// Fills one speaker buffer of interleaved samples of type T.
template <class T>
void voice_output_callback(PlaybackState& state, std::span<T> samples);

// The sample conversions, shared with the tests.
template <class T>
float sample_to_float(T sample);
template <class T>
T float_to_sample(float value);
template <class T>
T silence_sample();
template <>
float sample_to_float<float>(float);
template <>
float sample_to_float<std::int16_t>(std::int16_t);
template <>
float sample_to_float<std::int32_t>(std::int32_t);
template <>
float sample_to_float<std::uint16_t>(std::uint16_t);
template <>
float float_to_sample<float>(float);
template <>
std::int16_t float_to_sample<std::int16_t>(float);
template <>
std::int32_t float_to_sample<std::int32_t>(float);
template <>
std::uint16_t float_to_sample<std::uint16_t>(float);
template <>
float silence_sample<float>();
template <>
std::int16_t silence_sample<std::int16_t>();
template <>
std::int32_t silence_sample<std::int32_t>();
template <>
std::uint16_t silence_sample<std::uint16_t>();

}  // namespace orvane
