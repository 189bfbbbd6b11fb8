#pragma once
// Voice start-up: the shared status, the engine thread "voice-audio", the state emitter, and the
// handle through which sign-in, sign-out and the settings save steer voice chat.
#include <memory>
#include <string>

#include "core/async.hpp"
#include "voice/engine.hpp"
#include "voice/handle.hpp"
#include "voice/session.hpp"

namespace orvane {

namespace platform {
class Keyboard;
}

// The handle over the engine's command channel and the voice session's target channel. It only
// sends; the target channel closes when the handle goes.
class EngineVoiceHandle final : public VoiceHandle {
public:
    EngineVoiceHandle(EngineSender engine, std::shared_ptr<VoiceTargetQueue> session)
        : engine_(std::move(engine)), session_(std::move(session)) {}
    ~EngineVoiceHandle() override;

    void start(std::string url, std::string token) override;
    void stop() override;
    void set_config(const VoiceSettings& settings, std::string ptt_key) override;

private:
    EngineSender engine_;
    std::shared_ptr<VoiceTargetQueue> session_;
};

struct VoiceStartParts {
    Runtime* runtime = nullptr;
    EmitToAll emit;
    platform::Keyboard* keyboard = nullptr;  // none: push-to-talk never reads as held
    std::shared_ptr<VoiceDevices> devices;   // none: no audio device layer
    VoiceSessionOptions session;
};

// Runs once from the setup step; the handle goes into AppState.voice.
std::shared_ptr<VoiceHandle> start_voice(VoiceStartParts parts);

// The push-to-talk probe over the system-wide key state.
KeyProbe keyboard_key_probe(platform::Keyboard& keyboard);

}  // namespace orvane
