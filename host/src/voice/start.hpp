#pragma once
// Voice start-up: the shared status, the engine thread "voice-audio", the state emitter, and the
// handle through which sign-in, sign-out and the settings save steer voice chat.
#include <memory>
#include <string>

#include "core/async.hpp"
#include "voice/engine.hpp"
#include "voice/handle.hpp"

namespace orvane {

namespace platform {
class Keyboard;
}

// The handle over the engine's command channel. The voice connection itself (the session task
// that the target goes to) is not part of this program yet; start and stop drive the engine.
class EngineVoiceHandle final : public VoiceHandle {
public:
    explicit EngineVoiceHandle(EngineSender engine) : engine_(std::move(engine)) {}

    void start(std::string url, std::string token) override;
    void stop() override;
    void set_config(const VoiceSettings& settings, std::string ptt_key) override;

private:
    EngineSender engine_;
};

struct VoiceStartParts {
    Runtime* runtime = nullptr;
    EmitToAll emit;
    platform::Keyboard* keyboard = nullptr;  // none: push-to-talk never reads as held
    std::shared_ptr<VoiceDevices> devices;   // none: no audio device layer
};

// Runs once from the setup step; the handle goes into AppState.voice.
std::shared_ptr<VoiceHandle> start_voice(VoiceStartParts parts);

// The push-to-talk probe over the system-wide key state.
KeyProbe keyboard_key_probe(platform::Keyboard& keyboard);

}  // namespace orvane
