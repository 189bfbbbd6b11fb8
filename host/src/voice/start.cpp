/*
 * Wires voice chat together and steers it. start_voice starts the engine first, then, given a
 * runtime, spawns the session and (with an emit function) the state emitter. These share one
 * status, and the engine's packets reach the session through a queue. The returned handle posts
 * commands to the engine's channel and the session's target queue. Shutting down silences the
 * emitter before it closes both and joins the engine thread.
 */
#include "voice/start.hpp"

#include "platform/keyboard.hpp"
#include "voice/host_devices.hpp"

namespace orvane {

EngineVoiceHandle::~EngineVoiceHandle() { shut_down(); }

void EngineVoiceHandle::shut_down() {
    // From here on the owner hears nothing more: an emit under way ends before this returns, and
    // the owner may go right after.
    {
        // The gated emit in start_voice holds this same mutex while it calls the owner, so an emit
        // function must not call shut_down: the mutex is not recursive.
        std::lock_guard closing(emits_->lock);
        emits_->open = false;
    }
    session_->close();
    // The engine ends at its next look at the channel: the streams close and the push-to-talk probe
    // is never asked again.
    engine_.close();
    // The destructor calls shut_down again after an explicit one; the thread is no longer joinable
    // then and the wait is skipped. The id check keeps the engine thread from waiting for itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void EngineVoiceHandle::start(std::string url, std::string token) {
    // The engine and the session read separate channels, so the order of these sends does not fix
    // which of them acts first.
    engine_.send(voice_msg::SetActive{true});
    session_->send(VoiceTargetAddress{std::move(url), std::move(token)});
}

void EngineVoiceHandle::stop() {
    // An empty target only disconnects. The queue stays open, so a later start can connect again,
    // which is no longer possible after shut_down.
    session_->send(std::nullopt);
    engine_.send(voice_msg::SetActive{false});
}

void EngineVoiceHandle::set_config(const VoiceSettings& settings, std::string ptt_key) {
    engine_.send(voice_msg::Config{settings, std::move(ptt_key)});
}

void EngineVoiceHandle::set_meter(bool shown) { engine_.send(voice_msg::Meter{shown}); }

KeyProbe keyboard_key_probe(platform::Keyboard& keyboard) {
    // A code of 256 or more, say 300, reads as not held without asking the keyboard. The probe
    // keeps a reference, so the keyboard must outlive the engine thread.
    return [&keyboard](std::uint32_t vk) { return vk < 256 && keyboard.keys_down().test(vk); };
}

KeyWatch keyboard_key_watch(platform::Keyboard& keyboard) {
    return {
        .watch = [&keyboard](WakeSignal& wake) { return keyboard.watch_keys(wake); },
        .unwatch = [&keyboard](WakeSignal& wake) { keyboard.unwatch_keys(wake); },
    };
}

std::shared_ptr<VoiceHandle> start_voice(VoiceStartParts parts) {
    auto status = std::make_shared<SharedVoiceStatus>();
    auto targets = std::make_shared<VoiceTargetQueue>();
    auto packets = std::make_shared<VoicePacketQueue>();
    VoiceEngineParts engine{
        .clock = &real_clock(),
        .key_down = parts.keyboard ? keyboard_key_probe(*parts.keyboard) : KeyProbe{},
        .key_watch = parts.keyboard ? keyboard_key_watch(*parts.keyboard) : KeyWatch{},
        .devices = parts.devices ? parts.devices : std::make_shared<NoVoiceDevices>(),
        .status = status,
        .packets = [packets](std::vector<std::uint8_t> bytes) { packets->send(std::move(bytes)); },
    };
    auto running = start_voice_engine(std::move(engine));
    // Copied out because the session needs a sender of its own, while `running` moves into the
    // handle below.
    EngineSender sender = running.sender;
    auto emits = std::make_shared<VoiceEmitGate>();
    if (parts.runtime && parts.emit) {
        EmitToAll gated = [emits, emit = std::move(parts.emit)](std::string_view event, std::string payload) {
            std::lock_guard held(emits->lock);
            // Checked and emitted under one lock, so the gate cannot close in between. Once
            // closed, events are dropped while the emitter task runs on.
            if (emits->open) emit(event, std::move(payload));
        };
        parts.runtime->spawn(emit_voice_state(std::move(gated), status), "voice state");
    }
    if (parts.runtime) {
        VoiceSessionParts session{
            .runtime = parts.runtime,
            .engine = sender,
            .targets = targets,
            .packets = packets,
            .status = status,
            .options = std::move(parts.session),
        };
        parts.runtime->spawn(parts.runtime->strand(), voice_session(std::move(session)), "voice session");
    }
    return std::make_shared<EngineVoiceHandle>(std::move(running), std::move(targets), std::move(emits));
}

std::shared_ptr<VoiceHandle> start_app_voice(App& app) {
    return start_voice({
        .runtime = &app.runtime,
        .emit = [&shell = app.shell](std::string_view event, std::string payload) {
            shell.emit_all(event, std::move(payload));
        },
        .keyboard = app.keyboard,
        .devices = std::make_shared<HostVoiceDevices>(system_audio_host()),
    });
}

void register_voice_setup(SetupSteps& steps, VoiceStart start) {
    steps.add(SetupStage::services, "voice", [start = std::move(start)](App& app) {
        // When `start` gives no handle, VoiceState is left as it was.
        if (auto handle = start(app)) app.parts.get<VoiceState>().handle.set(std::move(handle));
    });
}

}  // namespace orvane
