// Capture processing and transmit: level, talk decision, status, echo and packets.
#include <gtest/gtest.h>

#include <limits>

#include "support/log_capture.hpp"
#include "voice/engine_test_support.hpp"

namespace orvane::testing {
namespace {

// The default threshold lies between the two levels the hang-over tests feed in: -10 dB counts as
// speech, silence at -90 dB does not.
VoiceSettings vad(float threshold = -45.0f) {
    VoiceSettings s;
    s.mode = "vad";
    s.vadThreshold = threshold;
    return s;
}

// A constant frame whose level is exactly `db` whole decibels (for levels in -90..0).
std::vector<float> at_level(float db) { return std::vector<float>(960, std::pow(10.0f, db / 20.0f)); }

// Counts the packets whose flags byte, the second one, lacks FLAG_END, so end-of-talk packets are
// left out. Each packet must have at least two bytes.
int audio_packets(const std::vector<Bytes>& sent) {
    int n = 0;
    for (const auto& p : sent) n += (p[1] & FLAG_END) == 0;
    return n;
}

TEST(Capture, LevelsInWholeDecibels) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::vector<float> samples;
        float gain;
        float level;
    } cases[] = {
        {"silence", silence(), 1.0f, -90.0f},
        {"full-scale square", [] {
             std::vector<float> v(960);
             // Each sample squares to 1, so the mean power is 1 and the level 0 dB; a full-scale
             // sine has half that power, about -3.01 dB, which rounds to -3.
             for (std::size_t i = 0; i < v.size(); ++i) v[i] = i % 2 ? 1.0f : -1.0f;
             return v;
         }(), 1.0f, 0.0f},
        {"full-scale sine", tone(1.0f), 1.0f, -3.0f},
        {"beyond full scale is clamped", std::vector<float>(960, 3.0f), 1.0f, 0.0f},
        {"gain 2 lifts 0.6 to 1.0", std::vector<float>(960, 0.6f), 2.0f, 0.0f},
        {"empty frame", {}, 1.0f, -90.0f},
        {"NaN samples clamp to a bound", std::vector<float>(960, std::numeric_limits<float>::quiet_NaN()), 1.0f, 0.0f},
        {"0 x infinite gain clamps instead of poisoning", silence(), inf, 0.0f},
        {"-20 dB", at_level(-20.0f), 1.0f, -20.0f},
    };
    // Taken by copy because the call rewrites the samples in place, and the table is const.
    for (auto c : cases) {
        EXPECT_EQ(apply_gain_and_measure(c.samples, c.gain), c.level) << c.name;
        // A NaN fails both comparisons, so this also proves that none is left in the frame.
        for (float x : c.samples) ASSERT_TRUE(x >= -1.0f && x <= 1.0f) << c.name;
    }
    std::vector<float> gained(960, 0.6f);
    apply_gain_and_measure(gained, 2.0f);
    EXPECT_EQ(gained[0], 1.0f);
}

// The threshold is inclusive: -45 dB talks at a threshold of -45, -46 dB does not.
TEST(Capture, VoiceActivityThresholdAndHangover) {
    const struct {
        float level;
        bool talking;
    } cases[] = {{-45.0f, true}, {-46.0f, false}, {0.0f, true}, {-90.0f, false}};
    // A new rig for each case, since the hang-over left by a loud frame would keep the quiet frame
    // after it talking.
    for (const auto& c : cases) {
        EngineRig rig;
        rig.start(vad(-45.0f));
        rig.mic(at_level(c.level));
        EXPECT_EQ(rig.state().level, c.level);
        EXPECT_EQ(rig.state().talking, c.talking) << c.level;
    }

    // One loud frame then silence: 16 frames sent, the end-of-talk packet with the 17th.
    EngineRig rig;
    rig.start(vad());
    rig.mic(at_level(-10.0f));
    for (int i = 0; i < 15; ++i) rig.mic(silence());
    EXPECT_EQ(audio_packets(rig.sent), 16);
    EXPECT_TRUE(rig.state().talking);
    rig.mic(silence());
    ASSERT_EQ(rig.sent.size(), 17u);
    // Eight bytes are the header alone: a leading 1, the flags, two bytes of sequence number and
    // four of time stamp. Audio packets are longer.
    EXPECT_EQ(rig.sent.back().size(), 8u);
    EXPECT_EQ(rig.sent.back()[1], FLAG_FRIENDS | FLAG_END);
    EXPECT_FALSE(rig.state().talking);
    rig.mic(silence());
    EXPECT_EQ(rig.sent.size(), 17u);
}

TEST(Capture, PushToTalkSendsWhileTheKeyIsDownThenOneEndPacket) {
    EngineRig rig;
    VoiceSettings s;
    s.friends = false;
    rig.start(s);  // key "T"
    rig.keys.set(0x54);
    for (int i = 0; i < 10; ++i) rig.mic(tone(0.3f, 440.0f, i * 960));
    rig.keys.reset(0x54);
    rig.mic(tone(0.3f));
    ASSERT_EQ(rig.sent.size(), 11u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(rig.sent[i][1], 0) << i;  // friends off: audio flags 0
        EXPECT_GT(rig.sent[i].size(), 8u);
    }
    // The ten audio packets took the numbers 0 to 9, so the end packet carries 10. The time bytes
    // are compared with themselves and so are not checked here.
    EXPECT_EQ(rig.sent[10], (Bytes{1, FLAG_END, 0, 10, rig.sent[10][4], rig.sent[10][5], rig.sent[10][6], rig.sent[10][7]}));

    // Another key name follows the configuration.
    rig.configure(s, "Mouse4");
    // The old key is down again but no longer counts. The spurt had already ended, so this frame
    // adds no end packet either.
    rig.keys.set(0x54);
    rig.mic(tone(0.3f));
    EXPECT_EQ(rig.sent.size(), 11u);
    rig.keys.set(0x05);
    rig.mic(tone(0.3f));
    EXPECT_EQ(rig.sent.size(), 12u);
}

TEST(Capture, MutedOrDeafenedEndsTheSpurtButKeepsMeasuring) {
    for (bool deafen : {false, true}) {
        EngineRig rig;
        rig.start();
        rig.keys.set(0x54);
        rig.mic(tone(0.5f));
        ASSERT_EQ(rig.sent.size(), 1u);
        VoiceSettings s;
        (deafen ? s.deafened : s.muted) = true;
        // The key stays down throughout, so only the changed settings can end the spurt.
        rig.configure(s);
        rig.mic(tone(1.0f));
        ASSERT_EQ(rig.sent.size(), 2u);
        EXPECT_EQ(rig.sent[1][1], FLAG_FRIENDS | FLAG_END);
        EXPECT_FALSE(rig.state().talking);
        EXPECT_EQ(rig.state().level, -3.0f);
        // The end packet is not repeated on later frames, while the level still follows the input,
        // from -3 down to -90.
        rig.mic(silence());
        EXPECT_EQ(rig.sent.size(), 2u);
        EXPECT_EQ(rig.state().level, -90.0f);
    }
}

TEST(Capture, MutingKeepsTheHangoverForAfterwards) {
    EngineRig rig;
    rig.start(vad());
    rig.mic(at_level(-10.0f));  // hang-over 15
    rig.mic(silence());         // 14 left
    auto muted = vad();
    muted.muted = true;
    rig.configure(muted);
    rig.mic(silence());  // end of talk; the count stays
    EXPECT_EQ(rig.e().vad_hangover, 14u);
    rig.configure(vad());
    // Taken after the mute's own end packet, so the difference counts only what the remaining
    // hang-over sends: 14 silent frames, then the end packet on the 15th.
    const auto before = rig.sent.size();
    for (int i = 0; i < 14; ++i) rig.mic(silence());
    EXPECT_EQ(rig.sent.size() - before, 14u);
    rig.mic(silence());
    EXPECT_EQ(rig.sent.back()[1], FLAG_FRIENDS | FLAG_END);
}

TEST(Capture, NothingIsSentUnlessTheSessionIsOpen) {
    EngineRig rig;
    rig.start();
    rig.set_status(voice_state::connecting);
    rig.keys.set(0x54);
    // The talk decision is made and remembered although nothing goes out, which is why the release
    // after opening still yields an end packet with no audio before it.
    rig.mic(tone(0.5f));
    EXPECT_TRUE(rig.state().talking);
    EXPECT_TRUE(rig.e().was_talking);
    rig.set_status(voice_state::open);
    rig.keys.reset(0x54);
    rig.mic(tone(0.5f));  // the spurt ends while open: its end packet goes out
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(rig.sent[0].size(), 8u);
}

TEST(Capture, SequenceNumbersRiseAndWrap) {
    EngineRig rig;
    rig.start();
    rig.keys.set(0x54);
    rig.mic(tone(0.5f));
    rig.mic(tone(0.5f));
    ASSERT_EQ(rig.sent.size(), 2u);
    EXPECT_EQ(rig.sent[0][3], 0);
    EXPECT_EQ(rig.sent[1][3], 1);
    // The time stamp is the low 32 bits of the wall clock in milliseconds.
    const auto ms = static_cast<std::uint32_t>(rig.clock.unix_ms());
    EXPECT_EQ(Bytes(rig.sent[0].begin() + 4, rig.sent[0].begin() + 8),
              (Bytes{static_cast<std::uint8_t>(ms >> 24), static_cast<std::uint8_t>(ms >> 16),
                     static_cast<std::uint8_t>(ms >> 8), static_cast<std::uint8_t>(ms)}));

    // The two frames above used 0 and 1, and this loop uses 2 to 65535, so the next packet's
    // 16-bit number is 0 again.
    for (int i = 2; i < 65536; ++i) build_voice_packet(rig.e(), 0, {});
    // An hour before the epoch gives a negative time, which must be sent as 0 and not as the low
    // 32 bits of a negative number.
    rig.clock.set_wall(std::chrono::system_clock::time_point{} - std::chrono::hours(1));
    build_voice_packet(rig.e(), FLAG_END, {});
    EXPECT_EQ(rig.sent.back(), (Bytes{1, FLAG_END, 0, 0, 0, 0, 0, 0}));  // seq wrapped, clock before 1970
}

TEST(Capture, EchoKeepsTheNewestTalkingSamples) {
    EngineRig rig;
    VoiceSettings s;
    s.echo = true;
    rig.start(s);
    rig.mic(tone(0.5f));  // not talking: nothing kept
    EXPECT_TRUE(rig.e().echo_ring.empty());
    rig.keys.set(0x54);
    for (int i = 0; i < 7; ++i) {
        rig.mic(std::vector<float>(960, 0.01f * static_cast<float>(i + 1)));
        EXPECT_LE(rig.e().echo_ring.size(), 4800u);
    }
    // The ring holds five frames of 960. Seven frames make 6720 samples, so the oldest 1920,
    // frames 1 and 2, have been dropped.
    EXPECT_EQ(rig.e().echo_ring.size(), 4800u);
    EXPECT_EQ(rig.e().echo_ring[0], 0.03f);  // frames 3 to 7 remain
    EXPECT_EQ(rig.e().echo_ring[4799], 0.07f);
}

// Opus refuses a frame that is no Opus frame size: that frame sends nothing, quietly, and the
// level, the talk decision and the channel's state go on as for any frame.
TEST(Capture, AFrameTheEncoderRefusesSendsNothingAndChangesNothingElse) {
    LogCapture log;
    EngineRig rig;
    rig.start();
    rig.keys.set(0x54);
    rig.mic(tone(0.5f));
    ASSERT_EQ(rig.sent.size(), 1u);
    rig.mic({});  // an empty frame
    rig.mic(std::vector<float>(100, 0.5f));  // 100 samples
    EXPECT_EQ(rig.sent.size(), 1u);
    auto s = rig.state();
    EXPECT_EQ(s.status, voice_state::open);
    EXPECT_EQ(s.error, std::nullopt);
    EXPECT_TRUE(s.talking);
    // This is the level of the refused 100-sample frame: a constant 0.5 is about -6.02 dB. It
    // shows that measuring comes before, and does not depend on, encoding.
    EXPECT_EQ(s.level, -6.0f);
    EXPECT_TRUE(log.lines().empty());
    // Had a refused frame ended the spurt, an end packet would have come first and the count below
    // would be 3.
    rig.mic(tone(0.5f));  // still in the spurt: sent, with no end-of-talk packet between
    ASSERT_EQ(rig.sent.size(), 2u);
    EXPECT_EQ(rig.sent[1][1] & FLAG_END, 0);
}

TEST(Capture, FramesWhileVoiceIsNotWantedChangeNothing) {
    const struct {
        const char* name;
        bool active;
        bool enabled;
    } cases[] = {{"inactive", false, true}, {"disabled", true, false}};
    for (const auto& c : cases) {
        EngineRig rig;
        VoiceSettings s;
        s.enabled = c.enabled;
        s.echo = true;
        rig.configure(s);
        rig.set_active(c.active);
        // Set by hand so that a closed session cannot be the reason nothing is sent. With the key
        // down, echo on and a full-scale tone, only the inactive or disabled state holds the frame
        // back.
        rig.set_status(voice_state::open);
        rig.keys.set(0x54);
        const auto before = rig.state();
        rig.mic(tone(1.0f));
        // Incoming audio is ignored as well: the packet must not create an entry in peers.
        rig.packet(server_packet(7, 1, Bytes{1, 2, 3}));
        EXPECT_TRUE(same_voice_state(rig.state(), before)) << c.name;
        EXPECT_TRUE(rig.sent.empty()) << c.name;
        EXPECT_TRUE(rig.e().echo_ring.empty()) << c.name;
        EXPECT_TRUE(rig.e().peers.empty()) << c.name;
    }
}

}  // namespace
}  // namespace orvane::testing
