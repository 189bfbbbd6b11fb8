#pragma once
// An engine on a manual clock with a fake device layer, a key table for push-to-talk and a list
// of the packets it sent: every engine rule runs without devices, X or a network.
#include <bitset>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "support/fake_voice_devices.hpp"
#include "voice/engine.hpp"
#include "voice/packet.hpp"

namespace orvane::testing {

using Bytes = std::vector<std::uint8_t>;

inline std::vector<float> tone(float amplitude, float hz = 1000.0f, std::size_t offset = 0, std::size_t n = 960) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(offset + i) / 48000.0));
    }
    return out;
}

inline std::vector<float> silence(std::size_t n = 960) { return std::vector<float>(n, 0.0f); }

// A server packet: the talker's outgoing header, then volume, pan and sender, then the payload.
inline Bytes server_packet(std::uint64_t sender, std::uint16_t seq, const Bytes& payload, std::uint8_t flags = 0,
                           std::uint8_t volume = 255, std::int8_t pan = 0) {
    Bytes b = make_voice_packet(flags, seq, 0, {});
    b.push_back(volume);
    b.push_back(static_cast<std::uint8_t>(pan));
    for (int shift = 56; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(sender >> shift));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// The same frame as the server relays it.
inline Bytes relayed(const Bytes& outgoing, std::uint64_t sender, std::uint8_t volume = 255, std::int8_t pan = 0) {
    Bytes b(outgoing.begin(), outgoing.begin() + 8);
    b.push_back(volume);
    b.push_back(static_cast<std::uint8_t>(pan));
    for (int shift = 56; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(sender >> shift));
    b.insert(b.end(), outgoing.begin() + 8, outgoing.end());
    return b;
}

// Real Opus frames of a tone, from an encoder like the engine's.
inline std::vector<Bytes> opus_frames(int count, float amplitude = 0.5f) {
    auto encoder = make_voice_encoder();
    std::vector<Bytes> out;
    for (int i = 0; i < count; ++i) {
        auto samples = tone(amplitude, 1000.0f, static_cast<std::size_t>(i) * 960);
        Bytes buf(kMaxOpusFrameBytes);
        const int n = encode_voice_frame(encoder->get(), samples, buf);
        buf.resize(static_cast<std::size_t>(n));
        out.push_back(std::move(buf));
    }
    return out;
}

inline std::vector<StereoFrame> drain(OutputQueue& q) {
    std::vector<StereoFrame> out(q.size());
    out.resize(q.try_take(out).value_or(0));
    return out;
}

struct EngineRig {
    ManualClock clock;
    std::shared_ptr<FakeVoiceDevices> devices = std::make_shared<FakeVoiceDevices>();
    std::shared_ptr<SharedVoiceStatus> status = std::make_shared<SharedVoiceStatus>();
    std::vector<Bytes> sent;
    std::bitset<256> keys;
    std::unique_ptr<VoiceEngine> engine;

    EngineRig() {
        VoiceEngineParts parts{
            .clock = &clock,
            .key_down = [this](std::uint32_t vk) { return vk < keys.size() && keys.test(vk); },
            .devices = devices,
            .status = status,
            .packets = [this](Bytes packet) { sent.push_back(std::move(packet)); },
        };
        engine = std::move(*create_voice_engine(std::move(parts), EngineSender{}));
    }

    VoiceEngine& e() { return *engine; }

    void configure(VoiceSettings settings, std::string ptt = "T") {
        handle_engine_msg(e(), voice_msg::Config{std::move(settings), std::move(ptt)});
    }
    void set_active(bool active) { handle_engine_msg(e(), voice_msg::SetActive{active}); }
    void set_status(std::string_view text) {
        status->with_lock([&](VoiceStatus& s) { s.status = text; });
    }
    // Active and enabled, with the session open.
    void start(VoiceSettings settings = {}) {
        configure(std::move(settings));
        set_active(true);
        set_status(voice_state::open);
    }
    void mic(std::vector<float> samples) { handle_engine_msg(e(), voice_msg::MicFrame{std::move(samples)}); }
    void packet(Bytes bytes) { handle_engine_msg(e(), voice_msg::Packet{std::move(bytes)}); }

    // Runs the ticks that are due now, as the loop does with immediate time-outs.
    int run_due_ticks() {
        int n = 0;
        while (clock.steady_now() >= e().deadline) {
            tick_if_due(e());
            ++n;
        }
        return n;
    }

    VoiceStatus state() { return status->get(); }
};

// The engine on its own thread, as the program runs it, on a manual clock. The test holds the
// only sender, so dropping it in stop() ends the loop.
struct EngineThreadRig {
    ManualClock clock;
    std::shared_ptr<FakeVoiceDevices> devices = std::make_shared<FakeVoiceDevices>();
    std::shared_ptr<SharedVoiceStatus> status = std::make_shared<SharedVoiceStatus>();
    EngineSender tx;
    // With `watch_keys`: push-to-talk reads `ptt_held`, and key changes are told through the
    // signal the engine watches with (none once it stopped watching).
    std::atomic<bool> ptt_held{false};
    std::atomic<WakeSignal*> key_signal{nullptr};
    std::jthread thread;

    explicit EngineThreadRig(bool watch_keys = false) {
        auto [sender, rx] = make_engine_channel(clock);
        tx = std::move(sender);
        VoiceEngineParts parts{.clock = &clock, .key_down = {}, .devices = devices, .status = status, .packets = {}};
        if (watch_keys) {
            parts.key_down = [this](std::uint32_t) { return ptt_held.load(); };
            parts.key_watch = {
                .watch = [this](WakeSignal& wake) {
                    key_signal.store(&wake);
                    return true;
                },
                .unwatch = [this](WakeSignal&) { key_signal.store(nullptr); },
            };
        }
        thread = std::jthread([parts = std::move(parts), rx = std::move(rx)]() mutable {
            run_voice_engine(std::move(parts), EngineSender{}, std::move(rx));
        });
    }
    ~EngineThreadRig() { stop(); }

    // Voice activity mode, active: frames are measured as they arrive.
    void start_vad() {
        VoiceSettings s;
        s.mode = "vad";
        tx.send(voice_msg::Config{s, "T"});
        tx.send(voice_msg::SetActive{true});
    }
    void stop() {
        tx = EngineSender{};
        if (thread.joinable()) thread.join();
    }
};

}  // namespace orvane::testing
