#pragma once
// The voice engine's command channel: unbounded, many senders, one receiver (the engine thread).
// Sending never blocks; the receiver waits with a deadline on an injected clock and learns when
// every sender is gone.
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

namespace orvane {

namespace voice_msg {
// Microphone samples: mono, 48 kHz, normally 960 (20 ms).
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
}  // namespace voice_msg

using VoiceEngineMsg = std::variant<voice_msg::MicFrame, voice_msg::Packet, voice_msg::Config, voice_msg::SetActive>;

struct EngineChannelState;

class EngineSender {
public:
    EngineSender() = default;
    explicit EngineSender(std::shared_ptr<EngineChannelState> state);
    EngineSender(const EngineSender& other);
    EngineSender(EngineSender&& other) noexcept = default;
    EngineSender& operator=(EngineSender other) noexcept;
    ~EngineSender();

    // Queues the message; false (the message dropped) once the receiver is gone.
    bool send(VoiceEngineMsg msg) const;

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
        bool closed = false;                // every sender is gone and the queue is empty
    };
    // The next message, waiting until `deadline` on the channel's clock. A deadline already
    // passed takes a waiting message if there is one and otherwise times out at once.
    Received receive_until(Clock::TimePoint deadline);

private:
    std::shared_ptr<EngineChannelState> state_;
};

std::pair<EngineSender, EngineReceiver> make_engine_channel(Clock& clock);

}  // namespace orvane
