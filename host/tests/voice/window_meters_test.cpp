// Level meters counted per window: a window whose page loads again (a reload, or the load after
// its web process was lost) takes off every meter its page had shown, and no other window's.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/command_call.hpp"
#include "voice/engine_test_support.hpp"
#include "voice/handle.hpp"

namespace orvane::testing {
namespace {

// The handle hands each meter message straight to an engine on the test's thread, so the engine's
// own count and its microphone are what the test reads.
class EngineMeterVoice final : public VoiceHandle {
public:
    explicit EngineMeterVoice(VoiceEngine& engine) : engine_(engine) {}
    void start(std::string, std::string) override {}
    void stop() override {}
    void set_config(const VoiceSettings&, std::string) override {}
    void set_meter(bool shown) override { handle_engine_msg(engine_, voice_msg::Meter{shown}); }

private:
    VoiceEngine& engine_;
};

struct MeterRig {
    EngineRig rig;  // outlives the app, whose voice handle reaches it
    TestApp t;

    MeterRig() {
        // Push-to-talk up with key changes told: only a meter keeps the microphone awake.
        rig.e().keys_watched = true;
        rig.start();
        t.state.voice.set(std::make_shared<EngineMeterVoice>(rig.e()));
    }
    void meter(const std::string& window, bool on) {
        auto answer = call_command_from(t, window, "set_voice_meter", on ? R"({"on":true})" : R"({"on":false})");
        ASSERT_TRUE(answer.has_value()) << answer.error();
        EXPECT_EQ(*answer, "null");
    }
    std::uint32_t shown() { return rig.e().meters_shown; }
    bool mic_asleep() { return rig.devices->capture_paused->load(); }
};

TEST(VoiceWindowMeters, AWindowLoadingAgainTakesOffItsOwnMetersOnly) {
    MeterRig m;
    ASSERT_TRUE(m.mic_asleep());
    m.meter("main", true);
    m.meter("main", true);  // the settings page and the voice page, say
    m.meter("overlay", true);
    ASSERT_EQ(m.shown(), 3u);

    m.t.shell.load_page_again("main");
    EXPECT_EQ(m.shown(), 1u);
    EXPECT_FALSE(m.mic_asleep());  // the overlay's meter is still on screen

    // The page from before the reload taking its meters off (late, or as it went) counts nothing.
    m.meter("main", false);
    m.meter("main", false);
    EXPECT_EQ(m.shown(), 1u);
    EXPECT_FALSE(m.mic_asleep());

    // The new page's meters count as any.
    m.meter("main", true);
    EXPECT_EQ(m.shown(), 2u);
    m.meter("main", false);
    EXPECT_EQ(m.shown(), 1u);

    // The overlay's page lost, and loaded again: nothing keeps the microphone awake any more.
    m.t.shell.load_page_again("overlay");
    EXPECT_EQ(m.shown(), 0u);
    EXPECT_TRUE(m.mic_asleep());
    m.meter("overlay", false);
    EXPECT_EQ(m.shown(), 0u);
}

TEST(VoiceWindowMeters, AWindowNeverTakesOffAnotherWindowsMeter) {
    const struct {
        const char* name;
        const char* reloaded;  // a window whose page loads again first, or none
        const char* off;       // the window that then says "off"
    } cases[] = {
        {"an off from a window that showed none", nullptr, "overlay"},
        {"another window loads again, then says off", "overlay", "overlay"},
    };
    for (const auto& c : cases) {
        MeterRig m;
        m.meter("main", true);
        if (c.reloaded) m.t.shell.load_page_again(c.reloaded);
        m.meter(c.off, false);
        EXPECT_EQ(m.shown(), 1u) << c.name;
        EXPECT_FALSE(m.mic_asleep()) << c.name;
    }
}

}  // namespace
}  // namespace orvane::testing
