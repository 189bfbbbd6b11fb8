// The engine's receive side, mixer, devices and tick schedule, on real libopus.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>
#include <thread>

#include "support/log_capture.hpp"
#include "voice/engine_test_support.hpp"

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

// ---- receive -------------------------------------------------------------------------------

TEST(VoiceReceive, PacketsCreateAndRefreshTalkers) {
    EngineRig rig;
    rig.start();
    rig.packet(server_packet(258, 1, {}, 0, 51, -5));  // 18 bytes without END: the talker only
    ASSERT_EQ(rig.e().peers.size(), 1u);
    auto& peer = rig.e().peers.at(258);
    EXPECT_FLOAT_EQ(peer.volume, 0.2f);
    EXPECT_EQ(peer.pan, -5);
    EXPECT_TRUE(peer.jitter.pending.empty());

    rig.clock.advance(3s);
    rig.packet(server_packet(258, 2, Bytes{9}, 0, 255, 127));
    EXPECT_EQ(peer.volume, 1.0f);
    EXPECT_EQ(peer.pan, 127);
    EXPECT_EQ(peer.last_seen, rig.clock.steady_now());
    EXPECT_EQ(peer.jitter.pending.size(), 1u);

    rig.packet(Bytes(17, 1));  // fails the format test: nothing at all
    rig.packet(server_packet(259, 1, {}, 0, 0, 0));
    rig.e().peers.at(259);
    Bytes wrong_kind = server_packet(260, 1, Bytes{1});
    wrong_kind[0] = 2;
    rig.packet(wrong_kind);
    EXPECT_EQ(rig.e().peers.size(), 2u);
}

TEST(VoiceReceive, AnEndPacketFromANewTalkerResetsOnTheNextTick) {
    EngineRig rig;
    rig.start();
    rig.packet(server_packet(5, 100, {}, FLAG_END));
    auto& jitter = rig.e().peers.at(5).jitter;
    EXPECT_EQ(jitter.pending.size(), 1u);
    mix_tick(rig.e());
    EXPECT_FALSE(jitter.highest);
    EXPECT_TRUE(jitter.pending.empty());
}

TEST(VoiceReceive, TalkersExpireAfterTenQuietSeconds) {
    EngineRig rig;
    rig.start();
    rig.packet(server_packet(1, 1, {}));
    const auto seen = rig.clock.steady_now();
    const struct {
        Clock::Duration age;
        bool kept;
    } cases[] = {{9999ms, true}, {10s, false}, {-1s, true}};  // a last_seen after now counts as fresh
    for (const auto& c : cases) {
        auto& peer = rig.e().peers.begin()->second;
        peer.last_seen = seen;
        expire_peers(rig.e(), seen + c.age);
        EXPECT_EQ(rig.e().peers.size(), c.kept ? 1u : 0u) << c.age.count();
        if (!c.kept) rig.packet(server_packet(1, 1, {}));
    }
}

TEST(VoiceReceive, AtMost64TalkersUntilOneGoesQuiet) {
    EngineRig rig;
    rig.start();
    rig.packet(server_packet(1000, 1, {}));
    rig.clock.advance(5s);
    for (std::uint64_t id = 1; id < 64; ++id) rig.packet(server_packet(id, 1, {}));
    ASSERT_EQ(rig.e().peers.size(), 64u);
    rig.packet(server_packet(65, 1, {}));
    EXPECT_EQ(rig.e().peers.count(65), 0u);
    rig.clock.advance(5s);
    rig.run_due_ticks();  // talker 1000 is 10 s quiet now
    EXPECT_EQ(rig.e().peers.count(1000), 0u);
    rig.packet(server_packet(65, 1, {}));
    EXPECT_EQ(rig.e().peers.count(65), 1u);
}

// ---- mixer ---------------------------------------------------------------------------------

TEST(VoiceMixer, PanLaw) {
    const struct {
        std::int8_t pan;
        bool pan_on;
        float left;
        float right;
    } cases[] = {
        {0, true, 1.0f, 1.0f},
        {-127, true, 1.4142135f, 0.0f},
        {-128, true, 1.4142135f, 0.0f},
        {127, false, 1.0f, 1.0f},
        {-128, false, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        const auto g = pan_gains(c.pan, c.pan_on);
        EXPECT_NEAR(g.left, c.left, 1.2e-7f) << int(c.pan);
        EXPECT_NEAR(g.right, c.right, 1.2e-7f) << int(c.pan);
    }
    const auto right = pan_gains(127, true);
    EXPECT_EQ(right.right, 1.4142135f);
    EXPECT_LT(std::fabs(right.left), 1e-7f);
}

TEST(VoiceMixer, EchoIsMixedIntoBothSidesAndClippedOnce) {
    EngineRig rig;
    VoiceSettings s;
    s.echo = true;
    s.volume = 2.0f;
    rig.start(s);
    for (int i = 0; i < 300; ++i) rig.e().echo_ring.push_back(0.8f);  // 1.6 after the master gain
    mix_tick(rig.e());
    auto frames = drain(*rig.e().output_queue);
    ASSERT_EQ(frames.size(), 960u);
    EXPECT_EQ(frames[0], (StereoFrame{1.0f, 1.0f}));
    EXPECT_EQ(frames[299], (StereoFrame{1.0f, 1.0f}));
    EXPECT_EQ(frames[300], (StereoFrame{0.0f, 0.0f}));
    EXPECT_TRUE(rig.e().echo_ring.empty());

    for (int i = 0; i < 2000; ++i) rig.e().echo_ring.push_back(0.1f);
    mix_tick(rig.e());
    EXPECT_EQ(rig.e().echo_ring.size(), 1040u);

    s.echo = false;  // switched off: the rest is dropped unheard
    rig.configure(s);
    mix_tick(rig.e());
    EXPECT_TRUE(rig.e().echo_ring.empty());
}

TEST(VoiceMixer, TheQueueKeeps200Milliseconds) {
    EngineRig rig;
    auto& q = *rig.e().output_queue;
    const std::vector<float> marks = [] {
        std::vector<float> v(9000);
        std::iota(v.begin(), v.end(), 0.0f);
        for (float& x : v) x /= 10000.0f;
        return v;
    }();
    q.append_mix(marks, marks);
    mix_tick(rig.e());
    EXPECT_EQ(q.size(), 9600u);
    EXPECT_EQ(q.at(0).left, marks[360]);  // the 360 oldest frames are gone

    EngineRig idle;  // no playback stream: ten ticks fill it, and there it stays
    for (int i = 0; i < 12; ++i) mix_tick(idle.e());
    EXPECT_EQ(idle.e().output_queue->size(), 9600u);
}

TEST(VoiceMixer, DeafenedOrSilencedTalkersAddNothingButKeepTheirPace) {
    const struct {
        const char* name;
        bool deafened;
        std::uint8_t volume;
    } cases[] = {{"deafened", true, 255}, {"volume byte 0", false, 0}};
    const auto frames = opus_frames(6);
    for (const auto& c : cases) {
        EngineRig rig;
        VoiceSettings s;
        s.deafened = c.deafened;
        rig.start(s);
        for (std::uint16_t i = 0; i < 6; ++i) rig.packet(server_packet(9, i, frames[i], 0, c.volume));
        for (int i = 0; i < 3; ++i) mix_tick(rig.e());
        EXPECT_EQ(rig.e().peers.at(9).jitter.next, 3) << c.name;
        for (const auto& f : drain(*rig.e().output_queue)) ASSERT_EQ(f, StereoFrame{}) << c.name;
    }
}

// A talker nobody hears (out of range) is not decoded; heard again, its decoder starts afresh, so
// the first heard frame sounds as a new decoder makes it. A talker heard all along carries its
// decoder's state into the same frame, which sounds different: the check can tell the two apart.
TEST(VoiceMixer, AnUnheardTalkerIsNotDecodedAndStartsAfreshWhenHeard) {
    const auto frames = opus_frames(9);
    std::vector<float> fresh(960);
    {
        auto decoder = make_voice_decoder();
        ASSERT_EQ(opus_decode_float(decoder->get(), frames[3].data(), static_cast<opus_int32>(frames[3].size()),
                                    fresh.data(), 960, 0),
                  960);
    }
    const auto first_heard = [&](std::uint8_t volume_before) {
        EngineRig rig;
        rig.start();
        for (std::uint16_t i = 0; i < 8; ++i) rig.packet(server_packet(9, i, frames[i], 0, volume_before));
        for (int i = 0; i < 3; ++i) mix_tick(rig.e());  // frames 0..2
        EXPECT_EQ(rig.e().peers.at(9).skipped, volume_before == 0);
        rig.packet(server_packet(9, 8, frames[8], 0, 255));
        drain(*rig.e().output_queue);
        mix_tick(rig.e());  // frame 3, heard
        EXPECT_EQ(rig.e().peers.at(9).jitter.next, 4);
        EXPECT_FALSE(rig.e().peers.at(9).skipped);
        auto out = drain(*rig.e().output_queue);
        return std::vector<StereoFrame>(out.end() - 960, out.end());
    };
    const float gain = pan_gains(0, VoiceSettings{}.pan).left;
    const auto differs = [&](const std::vector<StereoFrame>& heard) {
        float most = 0.0f;
        for (std::size_t i = 0; i < 960; ++i) most = std::max(most, std::fabs(heard[i].left - fresh[i] * gain));
        return most;
    };
    EXPECT_LT(differs(first_heard(0)), 1e-5f);
    EXPECT_GT(differs(first_heard(255)), 1e-3f);
}

// The whole path: the talker's engine encodes a 1 kHz tone into packets, the server relays them,
// the listener's engine buffers, decodes and mixes them into its output queue.
TEST(VoiceMixer, ARoundTripOfA1kHzToneComesOutAsA1kHzTone) {
    EngineRig talker;
    talker.start();
    talker.keys.set(0x54);
    EngineRig listener;
    listener.start();

    std::vector<StereoFrame> heard;
    for (int i = 0; i < 50; ++i) {
        talker.mic(tone(0.5f, 1000.0f, static_cast<std::size_t>(i) * 960));
        ASSERT_EQ(talker.sent.size(), static_cast<std::size_t>(i + 1));
        listener.packet(relayed(talker.sent.back(), 77));
        mix_tick(listener.e());
        for (auto f : drain(*listener.e().output_queue)) heard.push_back(f);
    }
    // Four ticks of buffering, then the codec's start-up; judge the last 30 frames.
    std::vector<float> left, right;
    for (std::size_t i = heard.size() - 30 * 960; i < heard.size(); ++i) {
        left.push_back(heard[i].left);
        right.push_back(heard[i].right);
    }
    EXPECT_EQ(left, right);  // centred

    // Frequency from the first and last rising zero crossings, interpolated between samples.
    std::vector<double> crossings;
    for (std::size_t i = 1; i < left.size(); ++i) {
        if (left[i - 1] < 0.0f && left[i] >= 0.0f) {
            crossings.push_back(static_cast<double>(i - 1) + left[i - 1] / (left[i - 1] - left[i]));
        }
    }
    ASSERT_GE(crossings.size(), 500u);
    const double hz = static_cast<double>(crossings.size() - 1) * 48000.0 / (crossings.back() - crossings.front());
    EXPECT_NEAR(hz, 1000.0, 5.0);

    // Level: a 0.5 sine is 0.354 RMS (-9.0 dBFS).
    double sum = 0.0;
    for (float x : left) sum += static_cast<double>(x) * x;
    const double db = 10.0 * std::log10(sum / static_cast<double>(left.size()));
    EXPECT_NEAR(db, -9.03, 1.5);
}

TEST(VoiceMixer, ATalkerPannedLeftIsHeardOnTheLeftOnly) {
    EngineRig rig;
    rig.start();
    const auto frames = opus_frames(10);
    for (std::uint16_t i = 0; i < 10; ++i) rig.packet(server_packet(3, i, frames[i], 0, 255, -128));
    for (int i = 0; i < 10; ++i) mix_tick(rig.e());
    float loudest = 0.0f;
    for (const auto& f : drain(*rig.e().output_queue)) {
        ASSERT_EQ(f.right, 0.0f);
        loudest = std::max(loudest, std::fabs(f.left));
    }
    EXPECT_GT(loudest, 0.5f);  // 0.5 × 1.414 at the peaks
}

// ---- devices -------------------------------------------------------------------------------

TEST(VoiceDevicesStep, StreamsFollowActiveAndEnabled) {
    EngineRig rig;
    EXPECT_EQ(rig.e().ptt_vk, 0x56u);  // before any Config
    EXPECT_EQ(rig.e().settings, VoiceSettings::default_());

    VoiceSettings off;
    off.enabled = false;
    rig.configure(off);
    rig.set_active(true);
    EXPECT_EQ(*rig.devices->running, 0);
    EXPECT_EQ(rig.devices->capture_opens, 0);

    rig.configure(VoiceSettings{});  // enabled: both streams open
    EXPECT_EQ(*rig.devices->running, 2);
    EXPECT_EQ(rig.e().device_names, (DeviceNames{"Built-in Microphone", "Built-in Speakers"}));
    EXPECT_EQ(rig.devices->queue, rig.e().output_queue);

    VoiceSettings tuned;  // thresholds, gains and keys reopen nothing
    tuned.vadThreshold = -30.0f;
    tuned.micGain = 2.0f;
    tuned.mode = "vad";
    rig.configure(tuned, "F5");
    rig.set_active(true);
    EXPECT_EQ(rig.devices->capture_opens, 1);
    EXPECT_EQ(rig.e().ptt_vk, 0x74u);

    tuned.outputDevice = "USB Headset";  // one name changed: both reopen
    rig.configure(tuned);
    EXPECT_EQ(rig.devices->capture_opens, 2);
    EXPECT_EQ(rig.devices->playback_opens, 2);
    EXPECT_EQ(*rig.devices->running, 2);
}

TEST(VoiceDevicesStep, SwitchingOffClearsEverythingHeardAndSaid) {
    EngineRig rig;
    VoiceSettings s;
    s.echo = true;
    rig.start(s);
    rig.keys.set(0x54);
    rig.mic(tone(0.5f));
    rig.packet(server_packet(4, 1, Bytes{1}));
    mix_tick(rig.e());
    rig.status->with_lock([](VoiceStatus& st) { st.error = "old"; });
    rig.set_active(false);
    EXPECT_EQ(*rig.devices->running, 0);
    EXPECT_TRUE(rig.e().peers.empty());
    EXPECT_TRUE(rig.e().echo_ring.empty());
    EXPECT_EQ(rig.e().output_queue->size(), 0u);
    EXPECT_FALSE(rig.e().was_talking);
    const auto st = rig.state();
    EXPECT_FALSE(st.talking);
    EXPECT_EQ(st.level, -90.0f);
    EXPECT_EQ(st.error, std::nullopt);
    EXPECT_EQ(st.status, voice_state::open);  // the session's field is not the engine's
    EXPECT_EQ(rig.e().ptt_vk, 0x54u);         // settings and key stay
}

TEST(VoiceDevicesStep, FailuresAreLoggedAndShown) {
    const struct {
        const char* name;
        std::optional<std::string> input_failure;
        std::optional<std::string> output_failure;
        std::optional<std::string> error;
        std::vector<std::string> log;
    } cases[] = {
        {"both open", {}, {}, {}, {}},
        {"no microphone", "no device", {}, "Không mở được micro", {"[WARN] voice mic: no device"}},
        {"no speaker", {}, "format F64", "Không mở được loa", {"[WARN] voice out: format F64"}},
        {"neither", "no device", "busy", "Không mở được micro",
         {"[WARN] voice mic: no device", "[WARN] voice out: busy"}},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EngineRig rig;
        rig.devices->input_failure = c.input_failure;
        rig.devices->output_failure = c.output_failure;
        rig.start();
        EXPECT_EQ(rig.state().error, c.error) << c.name;
        EXPECT_EQ(log.lines(), c.log) << c.name;
        EXPECT_EQ(rig.devices->playback_opens, 1) << c.name;  // tried whatever the capture gave
        // The same request again: untouched, the text stays.
        rig.set_active(true);
        EXPECT_EQ(rig.state().error, c.error) << c.name;
        EXPECT_EQ(rig.devices->capture_opens, 1) << c.name;
    }
}

TEST(VoiceDevicesStep, ThePeriodicCheckReopensOnABrokenStreamOrNewDevices) {
    EngineRig rig;
    rig.start();
    ASSERT_EQ(rig.devices->capture_opens, 1);
    auto every_tick_for = [&](Clock::Duration d) {
        for (auto end = rig.clock.steady_now() + d; rig.clock.steady_now() < end;) {
            rig.clock.advance(20ms);
            rig.run_due_ticks();
        }
    };
    every_tick_for(4s);  // same names, nothing broken: no reopen
    EXPECT_EQ(rig.devices->capture_opens, 1);

    rig.devices->broken->store(true);
    every_tick_for(1980ms);
    EXPECT_EQ(rig.devices->capture_opens, 1);  // within 2 s of the last check
    every_tick_for(40ms);
    EXPECT_EQ(rig.devices->capture_opens, 2);
    EXPECT_FALSE(rig.devices->broken->load());

    rig.devices->input_device = "USB Microphone";  // plugged in, or a new default
    every_tick_for(2020ms);
    EXPECT_EQ(rig.devices->capture_opens, 3);
    EXPECT_EQ(rig.devices->playback_opens, 3);
    EXPECT_EQ(rig.e().device_names.input, "USB Microphone");

    rig.set_active(false);  // not wanted: no check, however broken
    rig.devices->broken->store(true);
    every_tick_for(5s);
    EXPECT_EQ(rig.devices->capture_opens, 3);
    rig.set_active(true);  // the opening lowers the flag
    EXPECT_FALSE(rig.devices->broken->load());
}

// ---- schedule ------------------------------------------------------------------------------

TEST(VoiceEngineTick, StallsAreMadeUpToOneHundredMilliseconds) {
    const struct {
        Clock::Duration stall;
        int ticks_at_once;
    } cases[] = {{0ms, 1}, {60ms, 4}, {100ms, 6}, {101ms, 1}, {250ms, 1}};
    for (const auto& c : cases) {
        EngineRig rig;
        rig.clock.advance(20ms + c.stall);
        EXPECT_EQ(rig.run_due_ticks(), c.ticks_at_once) << c.stall.count();
        EXPECT_GT(rig.e().deadline, rig.clock.steady_now());
        rig.clock.advance(19ms);
        EXPECT_EQ(rig.run_due_ticks(), 0) << c.stall.count();
        rig.clock.advance(1ms);
        EXPECT_EQ(rig.run_due_ticks(), 1) << c.stall.count();
    }
}

TEST(VoiceEngineTick, TheThreadHandlesCommandsUntilEverySenderIsGone) {
    EngineThreadRig rig;
    rig.start_vad();
    rig.tx.send(voice_msg::MicFrame{tone(1.0f)});
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!rig.status->get().talking && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(rig.status->get().level, -3.0f);
    EXPECT_TRUE(rig.status->get().talking);
    rig.stop();  // every sender gone: the loop ends
    EXPECT_EQ(*rig.devices->running, 0);  // and the engine with its streams
}

TEST(VoiceEngineTick, WhileVoiceIsOffTheTicksStopOnceTheyChangeNothing) {
    const struct {
        const char* name;
        bool active;
        bool enabled;
        bool settles;
    } cases[] = {
        {"not in a voice session", false, true, true},
        {"switched off in the settings", true, false, true},
        {"neither", false, false, true},
        {"on", true, true, false},
    };
    for (const auto& c : cases) {
        EngineRig rig;
        VoiceSettings s;
        s.enabled = c.enabled;
        rig.configure(s);
        rig.set_active(c.active);
        int ticks = 0;
        for (int i = 0; i < 50 && engine_wait_deadline(rig.e()) != Clock::TimePoint::max(); ++i) {
            rig.clock.advance(20ms);
            ticks += rig.run_due_ticks();
        }
        if (!c.settles) {
            // On, the ticks stop too once nobody has been heard for a while, but the device
            // check keeps its deadline (the quiet's own tests follow it further).
            EXPECT_EQ(ticks, static_cast<int>(kQuietTicksBeforeSleep)) << c.name;
            EXPECT_TRUE(rig.e().output_paused) << c.name;
            EXPECT_EQ(engine_wait_deadline(rig.e()), rig.e().deadline) << c.name;
            continue;
        }
        // Only the ticks that fill the queue's 200 ms with silence run; one more would change nothing.
        EXPECT_EQ(ticks, static_cast<int>(OutputQueue::kBound / kFrameSamples)) << c.name;
        ASSERT_EQ(rig.e().output_queue->size(), OutputQueue::kBound) << c.name;
        engine_tick(rig.e(), rig.clock.steady_now());
        ASSERT_EQ(rig.e().output_queue->size(), OutputQueue::kBound) << c.name;
        for (std::size_t i = 0; i < OutputQueue::kBound; ++i) ASSERT_EQ(rig.e().output_queue->at(i), StereoFrame{}) << c.name;
        EXPECT_EQ(engine_wait_deadline(rig.e()), Clock::TimePoint::max()) << c.name;

        // Switched on after a long sleep, the deadline counts again; the first tick is due at once.
        rig.clock.advance(1h);
        s.enabled = true;
        rig.configure(s);
        rig.set_active(true);
        EXPECT_EQ(engine_wait_deadline(rig.e()), rig.e().deadline) << c.name;
        EXPECT_EQ(rig.run_due_ticks(), 1) << c.name;
        EXPECT_EQ(rig.e().deadline, rig.clock.steady_now() + kTickPeriod) << c.name;
    }
}

TEST(VoiceEngineTick, AnEngineWithVoiceOffSleepsUntilACommandWakesIt) {
    EngineThreadRig rig;
    // Does `act`, waits for the engine to go back to sleep and says whether it sleeps until a deadline.
    auto sleeps_timed_after = [&](auto act) {
        const auto begun = rig.clock.waits_begun();
        act();
        EXPECT_TRUE(rig.clock.await_waits_begun(begun + 1));
        return rig.clock.timed_waiters() == 1;
    };
    auto step = [&](Clock::Duration d) { return sleeps_timed_after([&] { rig.clock.advance(d); }); };
    auto ticks_until_settled = [&] {
        int ticks = 0;
        while (ticks < 50 && step(20ms)) ++ticks;
        return ticks + 1;
    };
    ASSERT_TRUE(rig.clock.await_waits_begun(1));
    ASSERT_EQ(rig.clock.timed_waiters(), 1u);  // the queue still fills with silence
    EXPECT_EQ(ticks_until_settled(), static_cast<int>(OutputQueue::kBound / kFrameSamples));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(step(1h));  // time alone does not wake it

    // A command wakes it at once, without time passing, and the 20 ms schedule starts from there.
    EXPECT_TRUE(sleeps_timed_after([&] { rig.tx.send(voice_msg::SetActive{true}); }));
    EXPECT_EQ(*rig.devices->running, 2);
    ASSERT_TRUE(rig.devices->queue);
    std::array<StereoFrame, kFrameSamples> played{};
    ASSERT_EQ(rig.devices->queue->try_take(played), kFrameSamples);  // as the speaker would
    EXPECT_TRUE(step(19ms));
    EXPECT_EQ(rig.devices->queue->size(), OutputQueue::kBound - kFrameSamples);
    EXPECT_TRUE(step(1ms));
    EXPECT_EQ(rig.devices->queue->size(), OutputQueue::kBound);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(step(20ms));  // on, it never settles

    // Off again: the emptied queue refills with silence, then the engine sleeps once more.
    EXPECT_TRUE(sleeps_timed_after([&] { rig.tx.send(voice_msg::SetActive{false}); }));
    EXPECT_EQ(ticks_until_settled(), static_cast<int>(OutputQueue::kBound / kFrameSamples));
    EXPECT_FALSE(step(1h));
}

TEST(VoiceEngineChannel, SendsFailOnceTheReceiverIsGoneAndTheReceiverSeesTheLastSender) {
    ManualClock clock;
    auto [tx, rx] = make_engine_channel(clock);
    EngineSender copy = tx;
    EXPECT_TRUE(copy.send(voice_msg::SetActive{true}));
    tx = EngineSender{};
    auto first = rx.receive_until(clock.steady_now());  // a passed deadline still takes a waiting message
    ASSERT_TRUE(first.msg);
    EXPECT_FALSE(first.closed);
    EXPECT_FALSE(rx.receive_until(clock.steady_now()).closed);  // one sender left: a time-out
    copy = EngineSender{};
    EXPECT_TRUE(rx.receive_until(clock.steady_now() + 1h).closed);

    auto [tx2, rx2] = make_engine_channel(clock);
    { auto gone = std::move(rx2); }
    EXPECT_FALSE(tx2.send(voice_msg::SetActive{false}));
}

}  // namespace
}  // namespace orvane::testing
