// The capture and playback callbacks: conversions, mix-down, channel mapping and the two linear
// resamplers, with small hand-checked buffers.
#include "voice/audio_callbacks.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvane {
namespace {

struct Engine {
    Engine() {
        auto [tx, rx] = make_engine_channel(real_clock());
        sender = std::move(tx);
        receiver.emplace(std::move(rx));
    }
    std::vector<std::vector<float>> frames() {
        std::vector<std::vector<float>> out;
        MicFrameRing& ring = receiver->mic_frames();
        for (auto frame = ring.front(); !frame.empty(); frame = ring.front()) {
            out.emplace_back(frame.begin(), frame.end());
            ring.pop();
        }
        return out;
    }
    EngineSender sender;
    std::optional<EngineReceiver> receiver;
};

TEST(SampleConversion, ToAndFromFloatKeepTheEndsOfEachType) {
    EXPECT_EQ(sample_to_float<std::int16_t>(-32768), -1.0f);
    EXPECT_EQ(sample_to_float<std::int16_t>(32767), 0.999969482421875f);
    EXPECT_EQ(sample_to_float<std::uint16_t>(0), -1.0f);
    EXPECT_EQ(sample_to_float<std::uint16_t>(32768), 0.0f);
    EXPECT_EQ(sample_to_float<std::uint16_t>(65535), 0.999969482421875f);
    EXPECT_EQ(sample_to_float<std::int32_t>(INT32_MIN), -1.0f);
    EXPECT_EQ(sample_to_float<float>(1.5f), 1.5f);

    struct Case {
        float v;
        std::int16_t i16;
        std::int32_t i32;
        std::uint16_t u16;
    };
    for (const Case& c : {Case{1.0f, 32767, INT32_MAX, 65535}, Case{-1.0f, -32768, INT32_MIN, 0},
                          Case{0.5f, 16384, 1073741824, 49152}, Case{NAN, 0, 0, 32768}, Case{4.0f, 32767, INT32_MAX, 65535}}) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(float_to_sample<std::int16_t>(c.v), c.i16);
        EXPECT_EQ(float_to_sample<std::int32_t>(c.v), c.i32);
        EXPECT_EQ(float_to_sample<std::uint16_t>(c.v), c.u16);
    }
}

TEST(LinearResampler, RunsOneInputSampleBehindAndCarriesItsPosition) {
    struct Case {
        double step;
        std::vector<std::vector<float>> blocks;
        std::vector<float> expected;
    };
    const Case cases[] = {
        // Same rate: the input delayed by one sample, starting from 0.
        {1.0, {{1, 2, 3}, {4, 5}}, {0, 1, 2, 3, 4}},
        // Twice the rate: the previous block's last sample, then every second one.
        {2.0, {{1, 2, 3, 4}, {5, 6, 7, 8}}, {0, 2, 4, 6}},
        // A quarter of the rate: interpolated between neighbours.
        {0.25, {{4, 8}}, {0, 1, 2, 3, 4, 5, 6, 7}},
        // An empty block changes nothing.
        {1.0, {{}, {1}}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        LinearResampler r{c.step, 0.0, 0.0f};
        std::vector<float> out;
        for (const auto& block : c.blocks) resample_linear(r, block, out);
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-5) << i;
    }
}

TEST(CaptureCallback, MixesDownResamplesAndSendsWholeFrames) {
    {
        // 16 kHz stereo 16-bit: 160 frames a buffer give 480 samples; the first frame leaves
        // during the second buffer and each sample is the mean of the channels.
        Engine engine;
        CaptureState state(engine.sender.mic_frames(), 2, 16000);
        std::vector<std::int16_t> buffer(320);
        for (std::size_t f = 0; f < 160; ++f) {
            buffer[2 * f] = 16384;
            buffer[2 * f + 1] = 0;
        }
        voice_input_callback<std::int16_t>(state, buffer);
        EXPECT_TRUE(engine.frames().empty());
        voice_input_callback<std::int16_t>(state, buffer);
        auto frames = engine.frames();
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_EQ(frames[0].size(), 960u);
        EXPECT_EQ(frames[0][0], 0.0f);  // the resampler starts from silence
        EXPECT_NEAR(frames[0][959], 0.25f, 1e-6);
        EXPECT_EQ(state.pending.size(), 0u);
    }
    {
        // 100 samples pending and 2000 new: two frames, 180 stay.
        Engine engine;
        CaptureState state(engine.sender.mic_frames(), 1, 48000);
        std::vector<float> first(100, 0.5f), second(2000, 2.0f);
        voice_input_callback<float>(state, first);
        voice_input_callback<float>(state, second);
        auto frames = engine.frames();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(state.pending.size(), 180u);
        EXPECT_EQ(frames[1][0], 2.0f);  // not clamped
    }
    {
        // With the engine gone the callback keeps going and drops its frames.
        CaptureState state(Engine().sender.mic_frames(), 1, 48000);
        std::vector<float> buffer(1000, 0.1f);
        voice_input_callback<float>(state, buffer);
        EXPECT_EQ(state.pending.size(), 40u);
    }
}

std::vector<float> ramp(std::size_t n, float from) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = from + static_cast<float>(i) * 0.001f;
    return v;
}

TEST(PlaybackCallback, FollowsTheQueueOneFrameLateAndMapsChannels) {
    {
        // 48 kHz stereo float: frame by frame, starting with (0, 0); an underrun plays zeros.
        auto queue = std::make_shared<OutputQueue>();
        auto left = ramp(100, 0.1f), right = ramp(100, -0.1f);
        queue->append_mix(left, right);
        PlaybackState state(queue, 2, 48000);
        std::vector<float> buffer(2 * 480, 9.0f);
        voice_output_callback<float>(state, buffer);
        EXPECT_EQ(buffer[0], 0.0f);
        EXPECT_EQ(buffer[1], 0.0f);
        EXPECT_EQ(buffer[2], left[0]);
        EXPECT_EQ(buffer[3], right[0]);
        EXPECT_EQ(buffer[2 * 100], left[99]);
        EXPECT_EQ(buffer[2 * 101], 0.0f);
        EXPECT_EQ(buffer[2 * 479 + 1], 0.0f);
        EXPECT_EQ(queue->size(), 0u);
    }
    {
        // Mono 16-bit gets the mean of left and right; six channels get silence past the second;
        // unsigned 16-bit silence is 32768.
        auto queue = std::make_shared<OutputQueue>();
        std::vector<float> l(10, 1.0f), r(10, 0.0f);
        queue->append_mix(l, r);
        PlaybackState mono(queue, 1, 48000);
        std::vector<std::int16_t> out(3);
        voice_output_callback<std::int16_t>(mono, out);
        EXPECT_EQ(out, (std::vector<std::int16_t>{0, 16384, 16384}));

        PlaybackState six(queue, 6, 48000);
        std::vector<std::uint16_t> wide(6 * 2, 1);
        voice_output_callback<std::uint16_t>(six, wide);
        EXPECT_EQ(wide, (std::vector<std::uint16_t>{32768, 32768, 32768, 32768, 32768, 32768, 65535, 32768, 32768,
                                                    32768, 32768, 32768}));
    }
    {
        // 44.1 kHz takes about 480 queue frames for 441 device frames.
        auto queue = std::make_shared<OutputQueue>();
        std::vector<float> l(960, 0.2f), r(960, 0.2f);
        queue->append_mix(l, r);
        PlaybackState state(queue, 2, 44100);
        std::vector<float> out(2 * 441);
        voice_output_callback<float>(state, out);
        EXPECT_NEAR(static_cast<double>(960 - queue->size()), 480.0, 1.0);
    }
}

}  // namespace
}  // namespace orvane
