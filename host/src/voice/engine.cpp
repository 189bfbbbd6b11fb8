#include "voice/engine.hpp"

#include <fmt/format.h>

#include <type_traits>

#include "core/log.hpp"
#include "core/panic.hpp"
#include "voice/ptt_key.hpp"

namespace orvane {

VoiceEngine::VoiceEngine(VoiceEngineParts parts, EngineSender tx, OpusEncoderPtr opus_encoder)
    : clock(*parts.clock),
      key_down(std::move(parts.key_down)),
      devices(std::move(parts.devices)),
      packet_tx(std::move(parts.packets)),
      engine_tx(std::move(tx)),
      settings(VoiceSettings::default_()),
      encoder(std::move(opus_encoder)),
      ptt_vk(kDefaultPttVk),
      voice_status(std::move(parts.status)),
      output_queue(std::make_shared<OutputQueue>()),
      broken(std::make_shared<std::atomic<bool>>(false)),
      last_device_check(clock.steady_now()) {
    deadline = clock.steady_now() + kTickPeriod;
}

std::expected<std::unique_ptr<VoiceEngine>, int> create_voice_engine(VoiceEngineParts parts, EngineSender engine_tx) {
    auto encoder = make_voice_encoder();
    if (!encoder) return std::unexpected(encoder.error());
    return std::make_unique<VoiceEngine>(std::move(parts), std::move(engine_tx), std::move(*encoder));
}

void handle_engine_msg(VoiceEngine& e, VoiceEngineMsg msg) {
    std::visit(
        [&](auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, voice_msg::MicFrame>) {
                if (e.wanted()) process_mic_frame(e, m.samples);
            } else if constexpr (std::is_same_v<M, voice_msg::Packet>) {
                if (e.wanted()) handle_voice_packet(e, m.bytes);
            } else if constexpr (std::is_same_v<M, voice_msg::Config>) {
                // Hang-over, talk state, peers, echo and queue stay as they are.
                e.settings = std::move(m.settings);
                e.ptt_vk = ptt_key_to_vk(m.ptt_key);
                open_voice_devices(e);
            } else if constexpr (std::is_same_v<M, voice_msg::Meter>) {
                // A page gone without taking its meter off leaves the microphone running: more
                // work, never a meter that stays still.
                if (m.shown) ++e.meters_shown;
                else if (e.meters_shown > 0) --e.meters_shown;
            } else {
                e.active = m.active;
                open_voice_devices(e);
            }
        },
        msg);
    follow_quiet(e);
}

void take_mic_frames(VoiceEngine& e, MicFrameRing& frames) {
    for (auto frame = frames.front(); !frame.empty(); frame = frames.front()) {
        if (e.wanted()) process_mic_frame(e, frame);
        frames.pop();
        tick_if_due(e);
    }
}

namespace {

void check_devices(VoiceEngine& e) {
    if (!e.wanted() || e.clock.steady_now() - e.last_device_check < kDeviceCheckPeriod) return;
    e.last_device_check = e.clock.steady_now();
    // A failed stream, an unplugged or added device, or a new system default: reopen both.
    if (e.broken->load(std::memory_order_relaxed) || resolved_device_names(e) != e.device_names) {
        e.device_request.reset();
        open_voice_devices(e);
    }
}

// The speakers asleep: the talkers' expiry and the device check alone, every 2 s. Reopened
// devices start awake, and the 20 ms ticks with them.
void asleep_tick(VoiceEngine& e, Clock::TimePoint now) {
    expire_peers(e, now);
    check_devices(e);
    e.deadline = e.output_paused ? e.last_device_check + kDeviceCheckPeriod : now + kTickPeriod;
}

}  // namespace

void engine_tick(VoiceEngine& e, Clock::TimePoint now) {
    if (e.output_paused) {
        asleep_tick(e, now);
    } else {
        // Up to 100 ms behind, missed ticks are made up back to back; further behind, dropped.
        if (now - e.deadline > kMaxLateness) e.deadline = now;
        expire_peers(e, e.clock.steady_now());
        mix_tick(e);
        check_devices(e);
        e.deadline += kTickPeriod;
        count_quiet_tick(e);
    }
    follow_quiet(e);
}

void tick_if_due(VoiceEngine& e) {
    const auto now = e.clock.steady_now();
    if (now >= e.deadline) engine_tick(e, now);
}

Clock::TimePoint engine_wait_deadline(const VoiceEngine& e) {
    // Switching off emptied the talkers, the echo and the queue, and nothing refills the first two
    // until voice is wanted again; the mix then only tops the queue up to its bound with silence.
    const bool settled = !e.wanted() && e.peers.empty() && e.echo_ring.empty() &&
                         e.output_queue->size() >= OutputQueue::kBound;
    return settled ? Clock::TimePoint::max() : e.deadline;
}

void run_voice_engine(VoiceEngineParts parts, EngineSender engine_tx, EngineReceiver commands) {
    auto status = parts.status;
    KeyWatch key_watch = parts.key_watch;
    auto engine = create_voice_engine(std::move(parts), std::move(engine_tx));
    if (!engine) {
        // The thread ends and every later command is refused; the player sees why voice is dead.
        status->with_lock([](VoiceStatus& s) {
            s.status = voice_state::error;
            s.error = std::string(kVoiceEncoderError);
        });
        log::error(log::kVoiceAudio, "opus encoder {}", engine.error());
        panic(fmt::format("opus encoder {}", engine.error()));
    }
    VoiceEngine& e = **engine;
    // Push-to-talk pressed while the microphone sleeps wakes the engine, which wakes the microphone.
    struct Watching {
        KeyWatch& keys;
        WakeSignal& signal;
        bool on;
        ~Watching() {
            if (on && keys.unwatch) keys.unwatch(signal);
        }
    } watching{key_watch, commands.wake_signal(), key_watch.watch && key_watch.watch(commands.wake_signal())};
    e.keys_watched = watching.on;
    follow_quiet(e);
    for (;;) {
        auto received = commands.receive_until(engine_wait_deadline(e), e.input_paused && e.keys_watched);
        if (received.closed) break;
        // Checked after every message and frame too, so a stream of them never starves the tick.
        if (received.msg) {
            // Waiting commands go before the frames, so a frame is handled under the settings and
            // the activation sent before it.
            handle_engine_msg(e, std::move(*received.msg));
            tick_if_due(e);
            continue;
        }
        take_mic_frames(e, commands.mic_frames());
        tick_if_due(e);
        follow_quiet(e);  // a key pressed or let go
    }
}

RunningVoiceEngine start_voice_engine(VoiceEngineParts parts) {
    auto [tx, rx] = make_engine_channel(*parts.clock);
    EngineSender engine_tx = tx;
    try {
        auto thread = spawn_named_thread(
            "voice-audio", [parts = std::move(parts), engine_tx = std::move(engine_tx), rx = std::move(rx)]() mutable {
                run_voice_engine(std::move(parts), std::move(engine_tx), std::move(rx));
            });
        return {std::move(tx), std::move(thread)};
    } catch (const std::system_error& error) {
        panic(fmt::format("voice audio thread: {}", error.what()));
    }
}

}  // namespace orvane
