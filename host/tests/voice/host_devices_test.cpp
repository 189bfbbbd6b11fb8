// Voice chat's devices over a scripted audio layer: the lookup by name, the formats it can open,
// the failure texts and log lines, the broken flag, and the device list command's JSON.
#include "voice/host_devices.hpp"

#include <gtest/gtest.h>

#include "support/fake_audio_host.hpp"
#include "support/log_capture.hpp"

namespace orvane {
namespace {

using platform::AudioConfig;
using platform::AudioDevice;
using platform::SampleFormat;
using testing::FakeAudioHost;

// Builds a device whose own config is stereo 48 kHz float unless a test passes another. The name
// is optional because a device with no name and one with an empty name behave differently below.
FakeAudioHost::Device dev(std::string id, std::optional<std::string> name,
                          AudioConfig config = {2, 48000, SampleFormat::F32}) {
    return {AudioDevice{std::move(id), std::move(name)}, config};
}

class HostDevices : public ::testing::Test {
protected:
    void SetUp() override {
        // Two devices share the name "USB Mic", "d" has no name and "e" has an empty one, so each
        // lookup rule has an input that would give it away.
        host->inputs.devices = {dev("a", "Mic"), dev("b", "USB Mic"), dev("c", "USB Mic"), dev("d", std::nullopt),
                                dev("e", "")};
        host->inputs.default_id = "a";
        host->outputs.devices = {dev("s", "Speakers", {2, 44100, SampleFormat::I16})};
        host->outputs.default_id = "s";
    }
    // The host is declared before `devices` because members are built in order and `devices` takes
    // the pointer in its initializer.
    std::shared_ptr<FakeAudioHost> host = std::make_shared<FakeAudioHost>();
    HostVoiceDevices devices{host};
};

TEST_F(HostDevices, WantedNamesPickTheFirstExactMatchElseTheDefault) {
    struct Case {
        std::optional<std::string> wanted;
        std::optional<std::string> id;
    };
    // "USB Mic" matches both "b" and "c" and the first wins; "usb mic" differs in case, so it
    // falls to the default "a". The empty string is a real name that finds "e", and the nameless
    // "d" does not count as a match for it.
    const Case cases[] = {
        {std::nullopt, "a"},  {"USB Mic", "b"}, {"usb mic", "a"},
        {"", "e"},            {"Gone", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted.value_or("<none>"));
        auto found = find_audio_device(*host, AudioDirection::input, c.wanted);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->id, c.id);
    }
    // A failed listing is no error while a default exists: the wanted name cannot be looked up, so
    // the default answers. Only with the default gone too does the lookup fail.
    host->inputs.listing_fails = true;
    EXPECT_EQ(find_audio_device(*host, AudioDirection::input, std::string("USB Mic"))->id, "a");
    host->inputs.default_id.reset();
    EXPECT_EQ(find_audio_device(*host, AudioDirection::input, std::nullopt).error(), "no device");
    EXPECT_EQ(devices.resolved_device_name(AudioDirection::input, std::nullopt), std::nullopt);
    EXPECT_EQ(devices.resolved_device_name(AudioDirection::output, "x"), "Speakers");
}

TEST_F(HostDevices, StreamsOpenOnlyForTheFourSampleTypes) {
    struct Case {
        SampleFormat format;
        bool opens;
    };
    for (const Case& c : {Case{SampleFormat::I16, true}, Case{SampleFormat::I32, true}, Case{SampleFormat::U16, true},
                          Case{SampleFormat::F32, true}, Case{SampleFormat::F64, false}, Case{SampleFormat::U8, false}}) {
        const auto name = platform::sample_format_name(c.format);
        SCOPED_TRACE(name);
        // The format is changed on the device itself, so each open has to read the config afresh.
        // No name is wanted, which leads to the default "s", the device at index 0.
        host->outputs.devices[0].config.format = c.format;
        auto opened = devices.open_playback(std::nullopt, std::make_shared<OutputQueue>(),
                                            std::make_shared<std::atomic<bool>>(false));
        if (c.opens) EXPECT_TRUE(opened.has_value());
        else EXPECT_EQ(opened.error(), "format " + std::string(name));
    }
}

TEST_F(HostDevices, ARunningStreamFailureIsLoggedAndRaisesTheFlag) {
    testing::LogCapture log(true);
    auto broken = std::make_shared<std::atomic<bool>>(false);
    auto [tx, rx] = make_engine_channel(real_clock());
    auto mic = devices.open_capture(std::string("USB Mic"), tx.mic_frames(), broken);
    ASSERT_TRUE(mic.has_value());
    ASSERT_EQ(host->streams.size(), 1u);
    auto& opened = *host->streams[0];
    EXPECT_EQ(opened.device_id, "b");

    // The data reaches the engine as 20 ms frames.
    std::vector<float> samples(2 * 960 + 2, 0.25f);
    opened.data(samples.data(), 961);
    // The deadline is an hour away on the real clock, so a frame that failed to wake the receiver
    // would hang here. The wake returns without a message because frames travel in their own
    // queue.
    EXPECT_FALSE(rx.receive_until(real_clock().steady_now() + std::chrono::hours(1)).msg);  // woken by the frame
    ASSERT_FALSE(rx.mic_frames().empty());
    EXPECT_EQ(rx.mic_frames().front()[959], 0.25f);
    // 961 stereo frames went in and 960 make up 20 ms at 48 kHz. One engine frame comes out, and
    // the odd one left over must not appear as a second, short frame.
    rx.mic_frames().pop();
    EXPECT_TRUE(rx.mic_frames().empty());

    opened.error("device unplugged");
    EXPECT_TRUE(broken->load());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[orvane_lib::voice::audio][WARN] voice mic: device unplugged"});
    mic->reset();
    EXPECT_TRUE(opened.dropped);
}

TEST_F(HostDevices, TheListKeepsOrderAndDuplicatesAndSurvivesAFailedSide) {
    // 0xFF can never occur in UTF-8. It becomes U+FFFD in the list, so the JSON stays valid text.
    host->inputs.devices.push_back(dev("f", std::string("Micr\xC3\xB4 \xFF")));
    auto list = list_audio_devices(*host);
    EXPECT_EQ(list.inputs, (std::vector<std::string>{"Mic", "USB Mic", "USB Mic", "", "Micrô \xEF\xBF\xBD"}));
    EXPECT_EQ(audio_device_list_json(list),
              R"({"inputs":["Mic","USB Mic","USB Mic","","Micrô �"],"outputs":["Speakers"]})");

    // Each side is listed on its own: a failing input side gives an empty array and the outputs
    // stay. A side with no devices looks the same in the JSON.
    host->inputs.listing_fails = true;
    EXPECT_EQ(audio_device_list_json(list_audio_devices(*host)), R"({"inputs":[],"outputs":["Speakers"]})");
    host->outputs.devices.clear();
    EXPECT_EQ(audio_device_list_json(list_audio_devices(*host)), R"({"inputs":[],"outputs":[]})");
}

}  // namespace
}  // namespace orvane
