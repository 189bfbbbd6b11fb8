#pragma once
// Voice start-up: the shared status, the engine thread "voice-audio", the state emitter, and the
// handle through which sign-in, sign-out and the settings save steer voice chat.
#include <memory>
#include <mutex>
#include <string>

#include "core/async.hpp"
#include "kernel/app.hpp"
#include "kernel/setup_steps.hpp"
#include "voice/engine.hpp"
#include "voice/handle.hpp"
#include "voice/session.hpp"

namespace orvane {

namespace platform {
class Keyboard;
}

// Lets the state emitter, a task of the runtime that outlives the handle, reach the handle's
// owner only until the handle shuts down.
struct VoiceEmitGate {
    std::mutex lock;
    bool open = true;
};

// The handle over the engine's command channel and the voice session's target channel. It sends,
// and at closing down (or when it goes) it closes both and waits for the engine thread.
class EngineVoiceHandle final : public VoiceHandle {
public:
    EngineVoiceHandle(RunningVoiceEngine engine, std::shared_ptr<VoiceTargetQueue> session,
                      std::shared_ptr<VoiceEmitGate> emits)
        : engine_(std::move(engine.sender)),
          session_(std::move(session)),
          emits_(std::move(emits)),
          thread_(std::move(engine.thread)) {}
    ~EngineVoiceHandle() override;

    void start(std::string url, std::string token) override;
    void stop() override;
    void set_config(const VoiceSettings& settings, std::string ptt_key) override;
    void set_meter(bool shown) override;
    void shut_down() override;

private:
    EngineSender engine_;
    std::shared_ptr<VoiceTargetQueue> session_;
    std::shared_ptr<VoiceEmitGate> emits_;
    std::jthread thread_;
};

struct VoiceStartParts {
    Runtime* runtime = nullptr;
    EmitToAll emit;
    platform::Keyboard* keyboard = nullptr;  // none: push-to-talk never reads as held
    std::shared_ptr<VoiceDevices> devices;   // none: no audio device layer
    VoiceSessionOptions session;
};

// Runs once from the setup step; the handle goes into VoiceState.
std::shared_ptr<VoiceHandle> start_voice(VoiceStartParts parts);

// The running program's voice: the engine over the system's audio devices and the App's keyboard,
// its events to all windows.
std::shared_ptr<VoiceHandle> start_app_voice(App& app);

// How the setup starts voice: the handle, or none when voice cannot run.
using VoiceStart = std::function<std::shared_ptr<VoiceHandle>(App&)>;

// Voice's setup step, before the windows: the handle `start` gives goes into VoiceState.
void register_voice_setup(SetupSteps& steps, VoiceStart start);

// The push-to-talk probe over the system-wide key state.
KeyProbe keyboard_key_probe(platform::Keyboard& keyboard);
// The key changes the system-wide keyboard tells.
KeyWatch keyboard_key_watch(platform::Keyboard& keyboard);

}  // namespace orvane
