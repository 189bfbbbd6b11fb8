#pragma once
// How sign-in, sign-out and the settings save steer voice chat. The setup step puts the voice
// engine's handle into VoiceState; callers skip every voice step while that cell is empty.
#include <memory>
#include <string>

#include "core/guarded.hpp"

namespace orvane {

struct VoiceSettings;

class VoiceHandle {
public:
    virtual ~VoiceHandle() = default;
    // Each queues its message and returns at once; a closed channel is ignored.
    virtual void start(std::string url, std::string token) = 0;
    virtual void stop() = 0;
    virtual void set_config(const VoiceSettings& settings, std::string ptt_key) = 0;
    // A page put a microphone level meter on screen, or took it off: while none is shown, the
    // microphone may sleep.
    virtual void set_meter(bool shown) { (void)shown; }
    // Closing down: ends voice chat for good and waits until its engine thread has ended, so that
    // nothing of voice reads the desktop's keyboard or the sound devices afterwards. Blocking.
    virtual void shut_down() {}
};

// The voice feature's own state: the engine's handle, set once by the setup step.
struct VoiceState {
    SetOnce<std::shared_ptr<VoiceHandle>> handle;
};

}  // namespace orvane
