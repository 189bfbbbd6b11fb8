// Voice on with nobody to hear and nothing to send: the speakers and the microphone sleep, the
// ticks stop, and the first words of a talker or of the player still come through whole.
#include <gtest/gtest.h>

#include <algorithm>

#include "voice/engine_test_support.hpp"

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

// Steps the clock 20 ms at a time for `d`, running what is due as the loop does; how many ticks ran.
int every_tick_for(EngineRig& rig, Clock::Duration d) {
    int ticks = 0;
    for (auto end = rig.clock.steady_now() + d; rig.clock.steady_now() < end;) {
        rig.clock.advance(20ms);
        ticks += rig.run_due_ticks();
    }
    return ticks;
}

// Voice on with nobody talking, until the speakers sleep.
void until_asleep(EngineRig& rig, VoiceSettings settings = {}) {
    rig.start(std::move(settings));
    for (std::uint32_t i = 1; i < kQuietTicksBeforeSleep; ++i) {
        rig.clock.advance(20ms);
        ASSERT_EQ(rig.run_due_ticks(), 1);
    }
    ASSERT_FALSE(rig.devices->playback_paused->load());
    rig.clock.advance(20ms);
    ASSERT_EQ(rig.run_due_ticks(), 1);
    ASSERT_TRUE(rig.devices->playback_paused->load());
}

TEST(VoiceQuiet, WithNobodyHeardTheSpeakersSleepAndOnlyTheDeviceCheckRuns) {
    EngineRig rig;
    until_asleep(rig);
    EXPECT_EQ(rig.e().output_queue->size(), 0u);  // no silence left waiting to be played
    // Asleep, only the device check wakes the engine: every 2 s from the last one, adding nothing.
    EXPECT_GT(rig.e().deadline, rig.clock.steady_now() + 1500ms);
    EXPECT_EQ(engine_wait_deadline(rig.e()), rig.e().deadline);
    EXPECT_EQ(every_tick_for(rig, 10s), 5);
    EXPECT_EQ(rig.e().output_queue->size(), 0u);
    EXPECT_TRUE(rig.devices->playback_paused->load());

    // The check still reopens a broken stream; the new one plays until the quiet puts it to sleep.
    rig.devices->broken->store(true);
    for (int step = 0; step < 100 && rig.devices->playback_opens < 2; ++step) {
        rig.clock.advance(20ms);
        ASSERT_LE(rig.run_due_ticks(), 1);
    }
    EXPECT_EQ(rig.devices->playback_opens, 2);
    EXPECT_FALSE(rig.devices->playback_paused->load());
    EXPECT_EQ(every_tick_for(rig, 20ms * kQuietTicksBeforeSleep), static_cast<int>(kQuietTicksBeforeSleep));
    EXPECT_TRUE(rig.devices->playback_paused->load());
}

TEST(VoiceQuiet, ATalkersFirstPacketWakesTheSpeakersAtOnceAndTheFirstFrameIsPlayed) {
    const auto frames = opus_frames(8);
    std::vector<float> first(kFrameSamples);
    {
        auto decoder = make_voice_decoder();
        ASSERT_EQ(opus_decode_float(decoder->get(), frames[0].data(), static_cast<opus_int32>(frames[0].size()),
                                    first.data(), static_cast<int>(kFrameSamples), 0),
                  static_cast<int>(kFrameSamples));
    }
    EngineRig rig;
    until_asleep(rig);

    rig.packet(server_packet(9, 0, frames[0]));
    EXPECT_FALSE(rig.devices->playback_paused->load());  // no time has passed
    EXPECT_EQ(rig.e().deadline, rig.clock.steady_now());  // and the ticks start again now
    rig.run_due_ticks();
    for (std::uint16_t i = 1; i < 8; ++i) {
        rig.clock.advance(20ms);
        rig.packet(server_packet(9, i, frames[i]));
        rig.run_due_ticks();
    }
    const auto out = drain(*rig.e().output_queue);
    auto onset = std::find_if(out.begin(), out.end(), [](const StereoFrame& f) { return f.left != 0.0f; });
    ASSERT_GE(out.end() - onset, static_cast<std::ptrdiff_t>(kFrameSamples));
    const float gain = pan_gains(0, VoiceSettings{}.pan).left;
    // The opening samples of frame 0 may be exactly zero; find where its sound starts, then match it.
    const auto lead = std::find_if(first.begin(), first.end(), [](float x) { return x != 0.0f; }) - first.begin();
    for (std::size_t i = static_cast<std::size_t>(lead); i < kFrameSamples; ++i) {
        ASSERT_NEAR(onset[static_cast<std::ptrdiff_t>(i) - lead].left, first[i] * gain, 1e-5f) << i;
    }
}

TEST(VoiceQuiet, TalkersNobodyCanHearLeaveTheSpeakersAsleepAndNothingOfThemIsKept) {
    const struct {
        const char* name;
        bool deafened;
        std::uint8_t volume;
    } cases[] = {{"deafened", true, 255}, {"out of range", false, 0}};
    const auto frames = opus_frames(10);
    for (const auto& c : cases) {
        EngineRig rig;
        VoiceSettings s;
        s.deafened = c.deafened;
        until_asleep(rig, s);
        for (std::uint16_t i = 0; i < 8; ++i) {
            rig.clock.advance(20ms);
            rig.packet(server_packet(9, i, frames[i], 0, c.volume));
            rig.run_due_ticks();
        }
        EXPECT_TRUE(rig.devices->playback_paused->load()) << c.name;
        EXPECT_TRUE(rig.e().peers.at(9).jitter.pending.empty()) << c.name;
        EXPECT_EQ(rig.e().output_queue->size(), 0u) << c.name;

        s.deafened = false;  // heard again: the next packet wakes the speakers
        rig.configure(s);
        EXPECT_TRUE(rig.devices->playback_paused->load()) << c.name;
        rig.packet(server_packet(9, 8, frames[8]));
        EXPECT_FALSE(rig.devices->playback_paused->load()) << c.name;
        EXPECT_EQ(rig.e().peers.at(9).jitter.pending.size(), 1u) << c.name;
    }
}

TEST(VoiceQuiet, TheEchoKeepsTheSpeakersAwake) {
    EngineRig rig;
    VoiceSettings s;
    s.mode = "vad";
    s.echo = true;
    until_asleep(rig, s);
    rig.mic(tone(0.5f));  // the player talks and hears themself
    EXPECT_FALSE(rig.devices->playback_paused->load());
    rig.run_due_ticks();
    const auto out = drain(*rig.e().output_queue);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const StereoFrame& f) { return f.left != 0.0f; }));
}

TEST(VoiceQuiet, TheMicrophoneSleepsWhilePushToTalkIsUpAndNoMeterShowsIt) {
    const struct {
        const char* name;
        const char* mode;
        bool muted;
        bool watched;  // the desktop tells key changes
        bool held;     // push-to-talk
        int meters;
        bool asleep;
    } cases[] = {
        {"push-to-talk up", "ptt", false, true, false, 0, true},
        {"push-to-talk held", "ptt", false, true, true, 0, false},
        {"push-to-talk up, a meter on screen", "ptt", false, true, false, 1, false},
        {"push-to-talk up, key changes not told", "ptt", false, false, false, 0, false},
        {"push-to-talk up, muted", "ptt", true, true, false, 0, true},
        {"voice activity", "vad", false, true, false, 0, false},
        {"voice activity, muted: the level is still measured", "vad", true, true, false, 0, false},
    };
    for (const auto& c : cases) {
        EngineRig rig;
        rig.e().keys_watched = c.watched;
        rig.keys.set(0x54, c.held);
        for (int i = 0; i < c.meters; ++i) handle_engine_msg(rig.e(), voice_msg::Meter{true});
        VoiceSettings s;
        s.mode = c.mode;
        s.muted = c.muted;
        rig.start(s);
        EXPECT_EQ(rig.devices->capture_paused->load(), c.asleep) << c.name;
        EXPECT_EQ(rig.e().input_paused, c.asleep) << c.name;
    }
}

TEST(VoiceQuiet, PushToTalkWakesTheMicrophoneAndItsReleaseSendsTheEndBeforeItSleeps) {
    EngineRig rig;
    rig.e().keys_watched = true;
    rig.start();
    ASSERT_TRUE(rig.devices->capture_paused->load());

    rig.keys.set(0x54);  // "T" pressed: the key change wakes the engine, which wakes the microphone
    follow_quiet(rig.e());
    EXPECT_FALSE(rig.devices->capture_paused->load());
    rig.mic(tone(0.5f));
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(rig.state().level, -9.0f);

    rig.keys.reset(0x54);  // let go: the end of the talk spurt goes out with the next frame
    follow_quiet(rig.e());
    EXPECT_FALSE(rig.devices->capture_paused->load());
    rig.mic(tone(0.5f));
    ASSERT_EQ(rig.sent.size(), 2u);
    EXPECT_TRUE(rig.sent[1][1] & FLAG_END);
    EXPECT_TRUE(rig.devices->capture_paused->load());
    EXPECT_EQ(rig.state().level, kSilenceDb);  // no stale level left on show

    // Meters: counted per page that shows one; one too many taken off counts nothing.
    const struct {
        bool shown;
        bool asleep;
    } meters[] = {{true, false}, {true, false}, {false, false}, {false, true}, {false, true}, {true, false}};
    for (const auto& m : meters) {
        handle_engine_msg(rig.e(), voice_msg::Meter{m.shown});
        EXPECT_EQ(rig.devices->capture_paused->load(), m.asleep) << m.shown;
    }
}

// The loop itself: asleep it waits for the device check alone, and a key change told by the
// desktop wakes it without any time passing.
TEST(VoiceQuiet, TheEngineThreadSleepsUntilTheDeviceCheckAndWakesForPushToTalk) {
    EngineThreadRig rig(true);
    auto settled_after = [&](auto act) {
        const auto begun = rig.clock.waits_begun();
        act();
        return rig.clock.await_waits_begun(begun + 1);
    };
    ASSERT_TRUE(settled_after([&] { rig.tx.send(voice_msg::SetActive{true}); }));
    ASSERT_NE(rig.key_signal.load(), nullptr);
    EXPECT_TRUE(rig.devices->capture_paused->load());
    for (std::uint32_t i = 0; i < kQuietTicksBeforeSleep; ++i) ASSERT_TRUE(settled_after([&] { rig.clock.advance(20ms); }));
    EXPECT_TRUE(rig.devices->playback_paused->load());
    ASSERT_TRUE(rig.devices->queue);
    for (int i = 0; i < 80; ++i) ASSERT_TRUE(settled_after([&] { rig.clock.advance(20ms); }));
    EXPECT_EQ(rig.devices->queue->size(), 0u);  // 1.6 s without a tick

    ASSERT_TRUE(settled_after([&] {
        rig.ptt_held = true;
        rig.key_signal.load()->wake();
    }));
    EXPECT_FALSE(rig.devices->capture_paused->load());
    rig.stop();
    EXPECT_EQ(rig.key_signal.load(), nullptr);  // watched no more once the loop ended
}

}  // namespace
}  // namespace orvane::testing
