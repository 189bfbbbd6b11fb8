// Two voice clients talk through the fake service's voice relay on a real PulseAudio server
// (scripts/with-pulse): a tone written into the pipe microphone comes out of the other client's
// speaker, recorded from the speaker's monitor. Without that server the tests are skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "fake_service.hpp"
#include "support/fake_desktop.hpp"
#include "voice/host_devices.hpp"
#include "voice/start.hpp"
#include "voice_relay.hpp"
#include "web_service.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr int kMicRate = 16000;
constexpr int kChunk = kMicRate / 50;  // 20 ms

// What a recorder stream heard, with the time each buffer arrived.
struct Recording {
    std::mutex lock;
    std::vector<float> samples;
    std::vector<std::pair<std::size_t, SteadyClock::time_point>> marks;  // first sample index, arrival

    // When the sample at `index` arrived (the arrival of its buffer).
    SteadyClock::time_point time_of(std::size_t index) {
        for (auto& [first, at] : marks) {
            if (index < first) return at;
        }
        return marks.empty() ? SteadyClock::now() : marks.back().second;
    }
};

// Writes the microphone in real time: `silence` chunks, then `tone` chunks of a sine, then silence
// again. Returns when the tone's first chunk was written.
SteadyClock::time_point play_into_mic(const char* fifo, int silence, int tone, double hz) {
    int fd = ::open(fifo, O_WRONLY);
    EXPECT_GE(fd, 0);
    SteadyClock::time_point onset{};
    auto next = SteadyClock::now();
    long n = 0;
    for (int chunk = 0; chunk < silence + tone + silence; ++chunk) {
        std::int16_t buffer[kChunk];
        const bool on = chunk >= silence && chunk < silence + tone;
        for (int i = 0; i < kChunk; ++i, ++n) {
            buffer[i] = on ? static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * hz * n / kMicRate)) : 0;
        }
        std::this_thread::sleep_until(next);
        if (on && chunk == silence) onset = SteadyClock::now();
        EXPECT_EQ(::write(fd, buffer, sizeof buffer), static_cast<ssize_t>(sizeof buffer));
        next += 20ms;
    }
    ::close(fd);
    return onset;
}

struct Client {
    std::mutex lock;
    std::string state;  // the last voice://state payload
    std::shared_ptr<VoiceHandle> handle;

    Client(Runtime& runtime, std::shared_ptr<VoiceDevices> devices, platform::Keyboard* keyboard = nullptr) {
        VoiceStartParts parts{
            .runtime = &runtime,
            .emit = [this](std::string_view, std::string payload) {
                std::lock_guard g(lock);
                state = std::move(payload);
            },
            .keyboard = keyboard,
            .devices = std::move(devices),
            .session = {},
        };
        handle = start_voice(std::move(parts));
    }
    std::string last_state() {
        std::lock_guard g(lock);
        return state;
    }
};

// The system's audio host with the microphone out of reach: every capture stream is refused, as
// when the player has none or the system will not let it be opened.
class NoMicrophoneHost final : public platform::AudioHost {
public:
    explicit NoMicrophoneHost(std::shared_ptr<platform::AudioHost> host) : host_(std::move(host)) {}

    std::expected<std::vector<platform::AudioDevice>, std::string> devices(platform::AudioDirection d) override {
        return host_->devices(d);
    }
    std::optional<platform::AudioDevice> default_device(platform::AudioDirection d) override {
        return host_->default_device(d);
    }
    std::expected<platform::AudioConfig, std::string> default_config(platform::AudioDirection d,
                                                                     const platform::AudioDevice& device) override {
        return host_->default_config(d, device);
    }
    std::expected<std::unique_ptr<platform::AudioStream>, std::string> open_stream(
        platform::AudioDirection d, const platform::AudioDevice& device, const platform::AudioConfig& config,
        platform::AudioData data, platform::AudioError error) override {
        if (d == platform::AudioDirection::input) return std::unexpected(std::string("Access denied"));
        return host_->open_stream(d, device, config, std::move(data), std::move(error));
    }

private:
    std::shared_ptr<platform::AudioHost> host_;
};

// The output of a shell command (pactl, on the private server).
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// The sink index the one playback stream plays to; -1 when there is none.
int playback_sink() {
    std::string line = run("pactl list short sink-inputs");
    if (line.empty()) return -1;
    auto tab = line.find('\t');
    return std::atoi(line.c_str() + tab + 1);
}

// The index of the sink (or, with "sources", the source) of that name; -2 when there is none.
int sink_index(const std::string& name, const std::string& kind = "sinks") {
    std::string all = run("pactl list short " + kind);
    std::size_t at = all.find("\t" + name + "\t");
    if (at == std::string::npos) return -2;
    std::size_t start = all.rfind('\n', at);
    return std::atoi(all.c_str() + (start == std::string::npos ? 0 : start + 1));
}

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s) {
    auto deadline = SteadyClock::now() + limit;
    while (SteadyClock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return pred();
}

// Whether each stream of `kind` ("sink-inputs" or "source-outputs") on the device with index
// `device` is corked: paused by its program, so the server neither asks it for sound nor hands it any.
std::vector<bool> corked_streams(const std::string& kind, int device) {
    const std::string text = run("LC_ALL=C pactl list " + kind);
    const std::string on = kind == "sink-inputs" ? "Sink: " : "Source: ";
    std::vector<bool> out;
    int stream_device = -1;
    std::optional<bool> corked;
    auto flush = [&] {
        if (stream_device == device && corked) out.push_back(*corked);
        stream_device = -1;
        corked.reset();
    };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("Sink Input #") || line.starts_with("Source Output #")) flush();
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line.erase(0, first);
        if (line.starts_with(on)) stream_device = std::atoi(line.c_str() + on.size());
        if (line.starts_with("Corked: ")) corked = line == "Corked: yes";
    }
    flush();
    return out;
}

// What the speaker played while the talker said a 1 kHz tone into the pipe microphone.
struct Heard {
    std::vector<float> samples;  // from the first audible sample on
    std::chrono::milliseconds latency{};
    std::string listener_state;  // the listener's last voice state
    // Before the talker spoke, nobody was heard: the listener's speakers slept.
    bool speakers_slept = false;
};

// The talker hears the room on its own sink, so the speaker carries the listener's playback alone.
Heard talk_to(std::shared_ptr<VoiceDevices> listener_devices, const VoiceSettings& listening) {
    Heard out;
    const char* fifo = std::getenv("ORVANE_TEST_MIC_FIFO");
    fake::FakeService service;
    fake::WebService accounts(service);
    accounts.add_session("talker");
    accounts.add_session("listener");
    fake::VoiceRelay relay(service, accounts);
    Runtime runtime{2, 2};
    auto host = platform::make_system_audio_host("orvane-test");

    Client talker(runtime, std::make_shared<HostVoiceDevices>(host)), listener(runtime, std::move(listener_devices));
    VoiceSettings talking;
    talking.mode = "vad";
    talking.outputDevice = "Aside";
    talker.handle->set_config(talking, "");
    listener.handle->set_config(listening, "");
    talker.handle->start(service.ws_url("/api/voice"), "talker");
    listener.handle->start(service.ws_url("/api/voice"), "listener");
    EXPECT_TRUE(relay.wait_for_connections(2));

    Recording heard;
    platform::AudioData record = [&heard](void* samples, std::size_t frames) {
        std::lock_guard g(heard.lock);
        const float* x = static_cast<const float*>(samples);
        heard.samples.insert(heard.samples.end(), x, x + frames);
        heard.marks.emplace_back(heard.samples.size(), SteadyClock::now());
    };
    auto recorder = host->open_stream(platform::AudioDirection::input, platform::AudioDevice{"speaker.monitor", {}},
                                      {1, 48000, platform::SampleFormat::F32}, std::move(record), nullptr);
    if (!recorder) {
        ADD_FAILURE() << recorder.error();
        return out;
    }

    out.speakers_slept = eventually([] {
        const auto speaker = corked_streams("sink-inputs", sink_index("speaker"));
        return speaker.size() == 1 && speaker[0];
    });
    const auto onset = play_into_mic(fifo, 50, 75, 1000.0);
    std::this_thread::sleep_for(300ms);
    recorder->reset();
    out.listener_state = listener.last_state();
    talker.handle->stop();
    listener.handle->stop();

    std::lock_guard g(heard.lock);
    const auto& x = heard.samples;
    std::size_t first = 0;
    while (first < x.size() && std::fabs(x[first]) < 0.02f) ++first;
    if (first == x.size()) {
        ADD_FAILURE() << "nothing was heard; states: " << talker.last_state() << " / " << out.listener_state;
        return out;
    }
    out.latency = std::chrono::duration_cast<std::chrono::milliseconds>(heard.time_of(first) - onset);
    std::printf("mouth-to-ear latency: %lld ms\n", static_cast<long long>(out.latency.count()));
    out.samples.assign(x.begin() + static_cast<std::ptrdiff_t>(first), x.end());
    return out;
}

// Half a second of the tone, after it settled: its pitch and its level. A loaded machine can drop
// a buffer here and there, so both are read where the tone sounds: the pitch from the median
// distance between rising zero crossings (a gap makes one long distance, not a lower pitch), the
// level from the 10 ms blocks that carry the tone, most of which must.
void expect_the_tone(const Heard& heard) {
    const auto& x = heard.samples;
    const std::size_t from = 48000 / 5, count = 48000 / 2, block = 480;
    ASSERT_LE(from + count, x.size());
    std::vector<std::size_t> periods;
    std::size_t last_rise = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            if (last_rise != 0) periods.push_back(i - last_rise);
            last_rise = i;
        }
    }
    ASSERT_GE(periods.size(), 100u) << "the tone is mostly missing";
    std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
    const double hz = 48000.0 / static_cast<double>(periods[periods.size() / 2]);

    double energy = 0;
    std::size_t sounding = 0, blocks = 0;
    for (std::size_t start = from; start + block <= from + count; start += block, ++blocks) {
        double e = 0;
        for (std::size_t i = start; i < start + block; ++i) e += static_cast<double>(x[i]) * x[i];
        if (std::sqrt(e / block) < 0.02) continue;  // a dropped buffer
        energy += e;
        ++sounding;
    }
    ASSERT_GE(sounding * 4, blocks * 3) << sounding << " of " << blocks << " blocks carry the tone";
    const double rms = std::sqrt(energy / static_cast<double>(sounding * block));
    EXPECT_NEAR(hz, 1000.0, 30.0);
    EXPECT_GT(rms, 0.1);  // the tone's own level is 0.35; panning and the codec take a little
    EXPECT_LT(rms, 0.6);
}

TEST(VoiceEndToEnd, AToneIntoOneMicrophoneComesOutOfTheOtherClientsSpeaker) {
    if (!std::getenv("ORVANE_TEST_MIC_FIFO")) GTEST_SKIP() << "needs the PulseAudio server of scripts/with-pulse";
    // The listener's microphone is open but muted.
    VoiceSettings listening;
    listening.mode = "vad";
    listening.muted = true;
    const Heard heard =
        talk_to(std::make_shared<HostVoiceDevices>(platform::make_system_audio_host("orvane-test")), listening);
    RecordProperty("latency_ms", static_cast<int>(heard.latency.count()));
    EXPECT_TRUE(heard.speakers_slept);
    expect_the_tone(heard);  // the first words woke them, and came through
}

TEST(VoiceEndToEnd, APlayerWhoseMicrophoneCannotOpenStillHearsTheOthers) {
    if (!std::getenv("ORVANE_TEST_MIC_FIFO")) GTEST_SKIP() << "needs the PulseAudio server of scripts/with-pulse";
    VoiceSettings listening;
    listening.mode = "vad";
    auto no_mic = std::make_shared<NoMicrophoneHost>(platform::make_system_audio_host("orvane-test"));
    const Heard heard = talk_to(std::make_shared<HostVoiceDevices>(no_mic), listening);
    EXPECT_NE(heard.listener_state.find("\"error\":\"Không mở được micro\""), std::string::npos)
        << heard.listener_state;
    EXPECT_TRUE(heard.speakers_slept);
    expect_the_tone(heard);
}

// Push-to-talk up and no level meter on screen: the server has the microphone corked, and the
// speakers too with nobody to hear. The key wakes the microphone; a meter keeps it awake.
TEST(VoiceEndToEnd, APushToTalkMicrophoneSleepsUntilTheKeyOrAMeterWakesIt) {
    if (!std::getenv("ORVANE_TEST_MIC_FIFO")) GTEST_SKIP() << "needs the PulseAudio server of scripts/with-pulse";
    Runtime runtime{2, 2};
    testing::FakeKeyboard keyboard;
    keyboard.watchers.tells = true;
    Client client(runtime, std::make_shared<HostVoiceDevices>(platform::make_system_audio_host("orvane-test")),
                  &keyboard);
    client.handle->set_config(VoiceSettings{}, "T");
    client.handle->start("ws://127.0.0.1:9/api/voice", "token");  // the devices open without a server
    const int mic = sink_index("mic", "sources");
    auto mic_is = [mic](bool asleep) {
        return eventually([&] { return corked_streams("source-outputs", mic) == std::vector<bool>{asleep}; });
    };
    EXPECT_TRUE(mic_is(true));
    EXPECT_TRUE(eventually([] { return corked_streams("sink-inputs", sink_index("speaker")) == std::vector<bool>{true}; }));

    keyboard.hold({0x54});
    EXPECT_TRUE(mic_is(false));
    keyboard.hold({0x54}, false);
    EXPECT_TRUE(mic_is(true));
    client.handle->set_meter(true);
    EXPECT_TRUE(mic_is(false));
    client.handle->set_meter(false);
    EXPECT_TRUE(mic_is(true));
    client.handle->stop();
}

TEST(VoiceEndToEnd, ThePlaybackStreamFollowsANewDefaultSpeakerAndRecoversWhenItGoes) {
    if (!std::getenv("ORVANE_TEST_MIC_FIFO")) GTEST_SKIP() << "needs the PulseAudio server of scripts/with-pulse";
    Runtime runtime{2, 2};
    Client client(runtime, std::make_shared<HostVoiceDevices>(platform::make_system_audio_host("orvane-test")));
    VoiceSettings settings;
    client.handle->set_config(settings, "");
    client.handle->start("ws://127.0.0.1:9/api/voice", "token");  // the devices open without a server
    ASSERT_TRUE(eventually([] { return playback_sink() == sink_index("speaker"); }));

    std::string module = run("pactl load-module module-null-sink sink_name=swap sink_properties=device.description=Swap");
    run("pactl set-default-sink swap");
    EXPECT_TRUE(eventually([] { return playback_sink() == sink_index("swap"); }));
    run("pactl unload-module " + module);
    run("pactl set-default-sink speaker");
    EXPECT_TRUE(eventually([] { return playback_sink() == sink_index("speaker"); }));
    client.handle->stop();
    EXPECT_TRUE(eventually([] { return playback_sink() == -1; }));
}

// Last in this file: it ends the server.
TEST(VoiceEndToEnd, TheServerGoingAwayShowsTheDeviceFailure) {
    if (!std::getenv("ORVANE_TEST_MIC_FIFO")) GTEST_SKIP() << "needs the PulseAudio server of scripts/with-pulse";
    Runtime runtime{2, 2};
    Client client(runtime, std::make_shared<HostVoiceDevices>(platform::make_system_audio_host("orvane-test")));
    VoiceSettings settings;
    client.handle->set_config(settings, "");
    client.handle->start("ws://127.0.0.1:9/api/voice", "token");
    ASSERT_TRUE(eventually([] { return playback_sink() >= 0; }));
    run("pactl exit");  // the server goes away under the running streams
    EXPECT_TRUE(eventually([&] { return client.last_state().find("Không mở được micro") != std::string::npos; }))
        << client.last_state();
    client.handle->stop();
    EXPECT_TRUE(eventually([&] { return client.last_state().find("\"error\":null") != std::string::npos; }))
        << client.last_state();
}

}  // namespace
}  // namespace orvane
