// The microphone's way into the engine: the frame ring, the wake-up it shares with the commands,
// and the engine thread taking frames and ticking on an injected clock.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "engine_test_support.hpp"
#include "voice/audio_callbacks.hpp"

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

std::vector<float> filled(float value) { return std::vector<float>(kFrameSamples, value); }

bool push(MicFrameRing& ring, float value) {
    const auto frame = filled(value);
    return ring.try_push(std::span<const float, kFrameSamples>(frame.data(), kFrameSamples));
}

// The value the oldest frame holds, checked across the whole frame; -1 when the ring is empty.
float pop(MicFrameRing& ring) {
    auto frame = ring.front();
    if (frame.empty()) return -1.0f;
    const float value = frame[0];
    for (float x : frame) EXPECT_EQ(x, value);
    ring.pop();
    return value;
}

TEST(MicFrameRing, KeepsOrderAcrossTheWrapAndDropsTheNewestWhenFull) {
    MicFrameRing ring(3);
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(pop(ring), -1.0f);
    ASSERT_TRUE(push(ring, 1));
    ASSERT_TRUE(push(ring, 2));
    EXPECT_EQ(pop(ring), 1.0f);
    // 3 and 4 wrap round the end of the storage.
    ASSERT_TRUE(push(ring, 3));
    ASSERT_TRUE(push(ring, 4));
    EXPECT_FALSE(push(ring, 5));  // full: the new frame goes, the waiting ones stay
    EXPECT_FALSE(push(ring, 6));
    EXPECT_EQ(ring.dropped(), 2u);
    for (float expected : {2.0f, 3.0f, 4.0f}) EXPECT_EQ(pop(ring), expected);
    EXPECT_TRUE(ring.empty());
    ASSERT_TRUE(push(ring, 7));
    EXPECT_EQ(pop(ring), 7.0f);
    EXPECT_EQ(ring.dropped(), 2u);
}

TEST(MicFrameRing, TheCaptureCallbackDropsWhatAStalledEngineHasNoRoomFor) {
    auto [tx, rx] = make_engine_channel(real_clock());
    CaptureState state(tx.mic_frames(), 1, 48000);
    std::vector<float> buffer(kFrameSamples);
    for (std::size_t i = 0; i < kMicRingFrames + 3; ++i) {
        std::fill(buffer.begin(), buffer.end(), static_cast<float>(i + 1));
        voice_input_callback<float>(state, buffer);
    }
    EXPECT_EQ(rx.mic_frames().dropped(), 3u);
    // The frames kept are the oldest; the resampler's one-sample delay puts the previous
    // buffer's last sample first.
    for (std::size_t i = 0; i < kMicRingFrames; ++i) {
        auto frame = rx.mic_frames().front();
        ASSERT_FALSE(frame.empty());
        EXPECT_EQ(frame[1], static_cast<float>(i + 1));
        rx.mic_frames().pop();
    }
    EXPECT_TRUE(rx.mic_frames().empty());
}

TEST(EngineChannel, EveryFrameFromACaptureThreadReachesTheWaitingEngineInOrder) {
    // The writer runs as far ahead as the ring allows, so the reader keeps going to sleep with
    // the writer just behind it: a lost wake-up leaves a frame waiting and stops both.
    constexpr std::size_t kFrames = 5000;
    auto [tx, rx] = make_engine_channel(real_clock());
    std::atomic<std::size_t> taken{0};
    std::vector<float> order;
    order.reserve(kFrames);

    std::jthread engine([&, rx = std::move(rx)]() mutable {
        for (;;) {
            auto received = rx.receive_until(Clock::TimePoint::max());
            MicFrameRing& ring = rx.mic_frames();
            for (auto frame = ring.front(); !frame.empty(); frame = ring.front()) {
                order.push_back(frame[kFrameSamples - 1]);
                ring.pop();
                taken.fetch_add(1, std::memory_order_release);
            }
            if (received.closed) return;
        }
    });

    auto capture = std::async(std::launch::async, [&, mic = tx.mic_frames()] {
        std::vector<float> frame(kFrameSamples);
        for (std::size_t i = 0; i < kFrames; ++i) {
            const auto limit = std::chrono::steady_clock::now() + 30s;
            while (i - taken.load(std::memory_order_acquire) == kMicRingFrames) {
                if (std::chrono::steady_clock::now() > limit) return i;  // the engine slept through a frame
                std::this_thread::yield();
            }
            std::fill(frame.begin(), frame.end(), static_cast<float>(i));
            if (!mic.send(std::span<const float, kFrameSamples>(frame.data(), kFrameSamples))) return i;
        }
        return kFrames;
    });
    const std::size_t sent = capture.get();
    EXPECT_EQ(sent, kFrames) << "stuck after " << taken.load() << " frames";
    tx = EngineSender{};  // every sender gone: the engine's loop ends
    engine.join();

    ASSERT_EQ(order.size(), sent);
    for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], static_cast<float>(i));
}

// Closing down: the engine keeps a sender of its own (for its capture streams), so the channel
// never closes by its senders going; closing it ends a receiver that waits without a deadline, and
// whatever is sent afterwards is refused.
TEST(EngineChannel, CloseEndsTheWaitWhileSendersRemain) {
    auto channel = make_engine_channel(real_clock());
    EngineSender& tx = channel.first;
    EngineReceiver& rx = channel.second;
    EngineSender kept = tx;
    ASSERT_TRUE(tx.send(voice_msg::SetActive{true}));
    auto waiting = std::async(std::launch::async, [&rx] {
        for (;;) {
            auto received = rx.receive_until(Clock::TimePoint::max());
            if (received.closed) return true;
        }
    });
    kept.close();
    EXPECT_TRUE(waiting.get());
    EXPECT_FALSE(tx.send(voice_msg::SetActive{false}));
}

TEST(EngineThread, TakesRingFramesAndTicksOnTheInjectedClock) {
    EngineThreadRig rig;
    rig.start_vad();
    const MicFrameSender mic = rig.tx.mic_frames();

    // Two frames of different levels through the ring, each awaited in the status: once the
    // second shows, the engine has finished the pass of the first, with its tick check.
    auto settle = [&] {
        for (const auto& [amplitude, level] : {std::pair{0.5f, -9.0f}, std::pair{1.0f, -3.0f}}) {
            auto frame = tone(amplitude);
            ASSERT_TRUE(mic.send(std::span<const float, kFrameSamples>(frame.data(), kFrameSamples)));
            const auto limit = std::chrono::steady_clock::now() + 10s;
            while (rig.status->get().level != level && std::chrono::steady_clock::now() < limit) {
                std::this_thread::sleep_for(1ms);
            }
            ASSERT_EQ(rig.status->get().level, level);
        }
    };
    settle();
    ASSERT_TRUE(rig.devices->queue);
    EXPECT_EQ(rig.devices->queue->size(), 0u);  // no tick before the first 20 ms

    // Each tick mixes 960 frames into the output queue.
    const struct {
        Clock::Duration advance;
        int ticks;
    } steps[] = {{19ms, 0}, {1ms, 1}, {20ms, 1}, {10ms, 0}, {10ms, 1}, {250ms, 1}, {19ms, 0}, {1ms, 1}};
    int ticks = 0;
    for (const auto& step : steps) {
        rig.clock.advance(step.advance);
        settle();
        ticks += step.ticks;
        EXPECT_EQ(rig.devices->queue->size(), static_cast<std::size_t>(ticks) * kFrameSamples)
            << "after " << std::chrono::duration_cast<std::chrono::milliseconds>(step.advance).count() << " ms";
    }
}

}  // namespace
}  // namespace orvane::testing
