#include "voice/rule.hpp"

#include "auth/state.hpp"
#include "kernel/app.hpp"

namespace orvane {

void voice_follow_session(App& app) {
    app.session.observe([&app](const SessionValue& session) {
        const std::shared_ptr<VoiceHandle>* voice = app.state.voice.get();
        if (!voice) return;
        if (!session) {
            (*voice)->stop();
            return;
        }
        Settings settings = app.state.settings.get();
        (*voice)->set_config(settings.voice, settings.hotkeys.ptt);
        if (voice_should_run(true, settings.voice.enabled)) (*voice)->start(voice_url(app.state.api_base), session->token);
    });
}

}  // namespace orvane
