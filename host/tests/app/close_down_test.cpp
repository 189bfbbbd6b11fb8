// Closing down in the reverse order of the start: voice (whose push-to-talk probe reads the
// desktop's keyboard on every microphone frame) and the crash watcher stop before the overlay lets
// the desktop go, while frames still flow.
#include "app/close_down.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "voice/handle.hpp"
#include "overlay/overlay_runtime.hpp"
#include "report/report_runtime.hpp"
#include "support/fake_desktop.hpp"
#include "support/test_app.hpp"
#include "voice/start.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;

bool thread_named(std::string_view name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return true;
    }
    return false;
}

// What the test learns of the desktop's life.
struct DesktopLife {
    std::atomic<int> key_reads{0};
    std::atomic<bool> gone{false};
    std::atomic<bool> voice_ran_past_it{false};
};

// The overlay's desktop over the fakes. When it goes, the voice engine must have ended. Its
// storage is never handed back, so a call that still comes afterwards meets a destroyed object
// (and ends the test with a pure virtual call) instead of memory in other use.
class WatchedDesktop final : public platform::Desktop {
public:
    explicit WatchedDesktop(std::shared_ptr<DesktopLife> life) : life_(std::move(life)) {}
    ~WatchedDesktop() override {
        life_->voice_ran_past_it = thread_named("voice-audio");
        life_->gone = true;
    }
    static void operator delete(void*) {}

    std::uint64_t foreground_window() override { return windows_.foreground_window(); }
    std::uint32_t window_process_id(std::uint64_t w) override { return windows_.window_process_id(w); }
    std::optional<std::string> process_image_path(std::uint32_t pid) override { return windows_.process_image_path(pid); }
    platform::Elevation process_elevation(std::uint32_t pid) override { return windows_.process_elevation(pid); }
    platform::WindowNames window_names(std::uint64_t w) override { return windows_.window_names(w); }
    std::optional<platform::ScreenRect> client_rect(std::uint64_t w) override { return windows_.client_rect(w); }
    std::optional<platform::WindowLayout> window_layout(std::uint64_t w) override { return windows_.window_layout(w); }
    std::optional<platform::ScreenRect> monitor_rect(std::uint64_t w) override { return windows_.monitor_rect(w); }
    void focus_window(std::uint64_t w) override { windows_.focus_window(w); }
    void activate_window(std::uint64_t w) override { windows_.activate_window(w); }
    void confirm_focus(std::uint64_t w) override { windows_.confirm_focus(w); }

    platform::KeysDown keys_down() override {
        ++life_->key_reads;
        return keys_.keys_down();
    }
    bool is_registered(const platform::Shortcut& s) override { return keys_.is_registered(s); }
    std::expected<void, std::string> register_shortcut(const platform::Shortcut& s) override {
        return keys_.register_shortcut(s);
    }
    std::expected<void, std::string> unregister_shortcut(const platform::Shortcut& s) override {
        return keys_.unregister_shortcut(s);
    }
    std::expected<void, std::string> unregister_all() override { return keys_.unregister_all(); }
    void set_shortcut_handler(std::function<void(const platform::Shortcut&, platform::ShortcutState)> h) override {
        keys_.set_shortcut_handler(std::move(h));
    }

private:
    std::shared_ptr<DesktopLife> life_;
    testing::FakeWindowSystem windows_;
    testing::FakeKeyboard keys_;
};

// A microphone that keeps talking: its capture stream sends a silent 20 ms frame every 20 ms
// until the engine closes it.
class TalkingMicrophone final : public VoiceDevices {
public:
    std::optional<std::string> resolved_device_name(AudioDirection direction, const std::optional<std::string>&) override {
        return direction == AudioDirection::input ? "Microphone" : "Speakers";
    }
    std::expected<std::unique_ptr<VoiceStream>, std::string> open_capture(
        const std::optional<std::string>&, MicFrameSender sender, std::shared_ptr<std::atomic<bool>>) override {
        return std::make_unique<Capture>(std::move(sender));
    }
    std::expected<std::unique_ptr<VoiceStream>, std::string> open_playback(
        const std::optional<std::string>&, std::shared_ptr<OutputQueue>, std::shared_ptr<std::atomic<bool>>) override {
        return std::make_unique<Silent>();
    }

private:
    struct Silent final : VoiceStream {};
    struct Capture final : VoiceStream {
        explicit Capture(MicFrameSender sender)
            : frames([sender = std::move(sender)](std::stop_token stop) {
                  std::array<float, kFrameSamples> silence{};
                  while (!stop.stop_requested()) {
                      sender.send(silence);
                      std::this_thread::sleep_for(20ms);  // the device's own pace
                  }
              }) {}
        std::jthread frames;
    };
};

TEST(CloseDown, WhateverHoldsTheDesktopStopsBeforeItGoes) {
    testing::TestApp t;
    auto life = std::make_shared<DesktopLife>();
    OverlayRuntime overlay(t.app, std::make_unique<WatchedDesktop>(life));
    ReportRuntime reports(t.app);

    // Voice as the setup step starts it, signed in with push-to-talk (the default).
    t.state.voice.set(start_voice({
        .runtime = &t.runtime,
        .emit = [](std::string_view, std::string) {},
        .keyboard = t.app.keyboard,
        .devices = std::make_shared<TalkingMicrophone>(),
    }));
    VoiceSettings voice;
    voice.enabled = true;
    ASSERT_EQ(voice.mode, "ptt");
    (*t.state.voice.get())->set_config(voice, "T");
    (*t.state.voice.get())->start("ws://127.0.0.1:9/api/voice", "orv_token");
    overlay.start_game_watch();
    overlay.start_hotkey_poll();
    reports.start_crash_watcher();

    // Frames flow, and each asks the desktop whether the push-to-talk key is held.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (life->key_reads < 3 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_GE(life->key_reads, 3);

    close_down(t.app, {.settings = t.store, .overlay = overlay, .reports = reports, .limit = 3s});
    EXPECT_TRUE(life->gone);
    EXPECT_FALSE(life->voice_ran_past_it) << "the voice engine still ran when the desktop went";
    EXPECT_FALSE(thread_named("voice-audio"));
    EXPECT_EQ(t.app.keyboard, nullptr);
    EXPECT_EQ(t.app.window_system, nullptr);
}

}  // namespace
}  // namespace orvane
