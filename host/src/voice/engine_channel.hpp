#pragma once
// The voice engine's command channel: unbounded, many senders, one receiver (the engine thread).
// Sending never blocks; the receiver waits with a deadline on an injected clock and learns when
// every sender is gone.
//
// The microphone's frames take a path of their own beside the commands: the capture callback runs
// on the sound server's real-time thread, where a lock could stall the device behind a command
// sender. It writes each frame into the channel's ring and gives the channel's wake-up, neither of
// which locks, allocates or waits. Commands queue under a lock and give the same wake-up, as does
// every change of the channel's clock, so the engine sleeps on one signal whatever wakes it.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "config/settings.hpp"
#include "core/time.hpp"
#include "voice/mic_frame_ring.hpp"

namespace orvane {

namespace voice_msg {
// Microphone samples: mono, 48 kHz, normally 960 (20 ms). Capture streams hand theirs over
// through the ring instead; a frame sent as a message is handled the same way.
struct MicFrame {
    std::vector<float> samples;
};
// One binary frame from the voice server.
struct Packet {
    std::vector<std::uint8_t> bytes;
};
// The voice settings and the push-to-talk key name.
struct Config {
    VoiceSettings settings;
    std::string ptt_key;
};
struct SetActive {
    bool active;
};
// A page put a microphone level meter on screen (true) or took it off (false).
struct Meter {
    bool shown;
};
}  // namespace voice_msg

using VoiceEngineMsg =
    std::variant<voice_msg::MicFrame, voice_msg::Packet, voice_msg::Config, voice_msg::SetActive, voice_msg::Meter>;

// Microphone frames the ring holds for the engine: 320 ms. On a busy machine the engine was seen
// taking six frames at once after a stall; far more would only be stale by the time it took them.
inline constexpr std::size_t kMicRingFrames = 16;

struct EngineChannelState;

// The capture callback's end of the channel. It does not keep the channel open.
class MicFrameSender {
public:
    MicFrameSender() = default;
    explicit MicFrameSender(std::shared_ptr<EngineChannelState> state) : state_(std::move(state)) {}

    // Copies one 960-sample frame into the engine's ring and wakes the engine; false (the frame
    // dropped) when the receiver is gone or the ring is full. Never locks, allocates or waits.
    bool send(std::span<const float, kFrameSamples> frame) const noexcept;

private:
    std::shared_ptr<EngineChannelState> state_;
};

class EngineSender {
public:
    EngineSender() = default;
    explicit EngineSender(std::shared_ptr<EngineChannelState> state);
    EngineSender(const EngineSender& other);
    EngineSender(EngineSender&& other) noexcept = default;
    EngineSender& operator=(EngineSender other) noexcept;
    ~EngineSender();

    // Queues the message; false (the message dropped) once the receiver is gone or the channel
    // is closed.
    bool send(VoiceEngineMsg msg) const;

    // Closing down: the receiver learns at once that the channel is closed, whoever still holds a
    // sender (the engine keeps one for its capture streams), and what waits is dropped.
    void close() const;

    // The end for a capture stream; an empty sender gives one that drops every frame.
    MicFrameSender mic_frames() const { return MicFrameSender(state_); }

private:
    void release();
    std::shared_ptr<EngineChannelState> state_;
};

class EngineReceiver {
public:
    explicit EngineReceiver(std::shared_ptr<EngineChannelState> state);
    EngineReceiver(EngineReceiver&&) noexcept = default;
    EngineReceiver& operator=(EngineReceiver&&) = delete;
    ~EngineReceiver();

    struct Received {
        std::optional<VoiceEngineMsg> msg;  // none: the deadline passed, or closed
        bool closed = false;                // closed, or every sender is gone and the queue is empty
    };
    // The next message, waiting until `deadline` on the channel's clock, or until a microphone
    // frame waits in the ring (then no message). A deadline already passed takes a waiting
    // message if there is one and otherwise returns at once. With `any_wake`, every wake-up ends
    // the wait too (with no message), also one given by someone watching something else for the
    // engine.
    Received receive_until(Clock::TimePoint deadline, bool any_wake = false);

    // The one signal the receiver sleeps on, for whoever else needs to wake it.
    WakeSignal& wake_signal();

    // The microphone frames, oldest first: the reader's side of the ring.
    MicFrameRing& mic_frames();

private:
    std::shared_ptr<EngineChannelState> state_;
};

std::pair<EngineSender, EngineReceiver> make_engine_channel(Clock& clock);

}  // namespace orvane
