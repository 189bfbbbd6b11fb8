// The voice engine's real-time work on real libopus:
//
//   Voice/Tick16Talkers   one 20 ms tick with 16 talkers: a packet filed for each, then the mix
//                         (jitter decision, decode, every 10th frame lost and rebuilt from FEC,
//                         pan, sum, clip into the output queue). Beside it, from the same run,
//                         "opus%@50Hz": bare libopus decoding the same 16 frames (the lost ones
//                         from FEC) with 16 decoders, and "x_opus", the tick's cost over that.
//   Voice/Tick16Unheard   the same tick with every talker out of range (volume 0)
//   Voice/CaptureFrame    one microphone frame in voice-activity mode: gain, level, decision,
//                         Opus encode and packet
//
// "core%@50Hz" is the share of one core that the step costs at 50 ticks (frames) a second, in the
// thread's own CPU time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "voice/engine_test_support.hpp"

namespace {

using namespace orvane;
using namespace orvane::testing;

constexpr int kTalkers = 16;
constexpr int kFrames = 50;

// This thread's CPU time: on a machine shared with other work, wall time would count theirs too.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The loop's CPU time per step, as a percentage of one core at 50 steps a second.
void core_share(benchmark::State& state, double start) {
    state.counters["core%@50Hz"] = (thread_seconds() - start) / static_cast<double>(state.iterations()) * 50.0 * 100.0;
}

// One second of speech per talker, each at its own pitch.
std::vector<std::vector<Bytes>> talker_frames() {
    std::vector<std::vector<Bytes>> frames(kTalkers);
    for (int t = 0; t < kTalkers; ++t) {
        auto encoder = make_voice_encoder();
        for (int i = 0; i < kFrames; ++i) {
            auto samples = tone(0.3f, 200.0f + 50.0f * static_cast<float>(t), static_cast<std::size_t>(i) * 960);
            Bytes buf(kMaxOpusFrameBytes);
            buf.resize(static_cast<std::size_t>(encode_voice_frame(encoder->get(), samples, buf)));
            frames[t].push_back(std::move(buf));
        }
    }
    return frames;
}

// Seconds per tick of libopus alone: 16 decoders, each decoding its talker's frame of the tick,
// the lost ones (every 10th) rebuilt from the next frame's FEC, as the tick does.
double bare_opus_seconds(const std::vector<std::vector<Bytes>>& frames, std::int64_t ticks) {
    std::vector<OpusDecoderPtr> decoders;
    for (int t = 0; t < kTalkers; ++t) decoders.push_back(std::move(*make_voice_decoder()));
    std::vector<float> pcm(960);
    auto step = [&](std::int64_t seq) {
        const bool lost = seq % 10 == 9;
        for (int t = 0; t < kTalkers; ++t) {
            const Bytes& f = frames[t][static_cast<std::size_t>((seq + (lost ? 1 : 0)) % kFrames)];
            const int n = opus_decode_float(decoders[t].get(), f.data(), static_cast<opus_int32>(f.size()), pcm.data(), 960,
                                            lost ? 1 : 0);
            benchmark::DoNotOptimize(n);
        }
        benchmark::DoNotOptimize(pcm.data());
    };
    for (std::int64_t i = 0; i < 10; ++i) step(i);
    const double start = thread_seconds();
    for (std::int64_t i = 0; i < ticks; ++i) step(10 + i);
    return (thread_seconds() - start) / static_cast<double>(ticks);
}

void Tick16(benchmark::State& state, std::uint8_t volume) {
    const auto frames = talker_frames();
    EngineRig rig;
    rig.start();
    std::uint16_t seq = 0;
    auto step = [&] {
        for (int t = 0; t < kTalkers; ++t) {
            if (seq % 10 != 9) {
                rig.packet(server_packet(static_cast<std::uint64_t>(t + 1), seq, frames[t][seq % kFrames], 0, volume,
                                         static_cast<std::int8_t>(t * 16 - 127)));
            }
        }
        mix_tick(rig.e());
        ++seq;
    };
    for (int i = 0; i < 10; ++i) step();  // primed and playing
    std::vector<StereoFrame> out(960);
    const double start = thread_seconds();
    for (auto _ : state) {
        step();
        // The playback side takes the tick's frames, as a running stream would.
        benchmark::DoNotOptimize(rig.e().output_queue->try_take(out));
    }
    core_share(state, start);
    const double tick = state.counters["core%@50Hz"] / (50.0 * 100.0);
    const double opus = bare_opus_seconds(frames, state.iterations());
    state.counters["opus%@50Hz"] = opus * 50.0 * 100.0;
    state.counters["x_opus"] = tick / opus;
}
BENCHMARK_CAPTURE(Tick16, heard, std::uint8_t{200})->Name("Voice/Tick16Talkers");
BENCHMARK_CAPTURE(Tick16, unheard, std::uint8_t{0})->Name("Voice/Tick16Unheard");

void CaptureFrame(benchmark::State& state) {
    EngineRig rig;
    VoiceSettings s;
    s.mode = "vad";
    rig.start(s);
    std::vector<std::vector<float>> speech;
    for (int i = 0; i < kFrames; ++i) speech.push_back(tone(0.3f, 300.0f, static_cast<std::size_t>(i) * 960));
    std::vector<float> frame(960);
    int i = 0;
    const double start = thread_seconds();
    for (auto _ : state) {
        frame = speech[i++ % kFrames];
        process_mic_frame(rig.e(), frame);
        if (rig.sent.size() > 1000) rig.sent.clear();
    }
    core_share(state, start);
}
BENCHMARK(CaptureFrame)->Name("Voice/CaptureFrame");

}  // namespace
