// The voice engine's real-time work on real libopus:
//
//   Voice/Tick16Talkers   one 20 ms tick with 16 talkers: a packet filed for each, then the mix
//                         (jitter decision, decode, every 10th frame lost and rebuilt from FEC,
//                         pan, sum, clip into the output queue)
//   Voice/CaptureFrame    one microphone frame in voice-activity mode: gain, level, decision,
//                         Opus encode and packet
//
// "core%@50Hz" is the share of one core that the step costs at 50 ticks (frames) a second.
#include <benchmark/benchmark.h>

#include <chrono>

#include "voice/engine_test_support.hpp"

namespace {

using namespace orvane;
using namespace orvane::testing;

constexpr int kTalkers = 16;
constexpr int kFrames = 50;

// The loop's wall time per step, as a percentage of one core at 50 steps a second.
void core_share(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["core%@50Hz"] = spent.count() / static_cast<double>(state.iterations()) * 50.0 * 100.0;
}

void Tick16Talkers(benchmark::State& state) {
    // One second of speech per talker, each at its own pitch.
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
    EngineRig rig;
    rig.start();
    std::uint16_t seq = 0;
    auto step = [&] {
        for (int t = 0; t < kTalkers; ++t) {
            if (seq % 10 != 9) {
                rig.packet(server_packet(static_cast<std::uint64_t>(t + 1), seq, frames[t][seq % kFrames], 0, 200,
                                         static_cast<std::int8_t>(t * 16 - 127)));
            }
        }
        mix_tick(rig.e());
        ++seq;
    };
    for (int i = 0; i < 10; ++i) step();  // primed and playing
    std::vector<StereoFrame> out(960);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        step();
        // The playback side takes the tick's frames, as a running stream would.
        benchmark::DoNotOptimize(rig.e().output_queue->try_take(out));
    }
    core_share(state, start);
}
BENCHMARK(Tick16Talkers)->Name("Voice/Tick16Talkers");

void CaptureFrame(benchmark::State& state) {
    EngineRig rig;
    VoiceSettings s;
    s.mode = "vad";
    rig.start(s);
    std::vector<std::vector<float>> speech;
    for (int i = 0; i < kFrames; ++i) speech.push_back(tone(0.3f, 300.0f, static_cast<std::size_t>(i) * 960));
    std::vector<float> frame(960);
    int i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        frame = speech[i++ % kFrames];
        process_mic_frame(rig.e(), frame);
        if (rig.sent.size() > 1000) rig.sent.clear();
    }
    core_share(state, start);
}
BENCHMARK(CaptureFrame)->Name("Voice/CaptureFrame");

}  // namespace
