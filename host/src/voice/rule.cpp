/*
 * Turns session changes and settings saves into set_config, start and stop calls on the voice
 * handle. In both paths set_config comes before start, so the engine has its settings when it
 * begins.
 */
#include "voice/rule.hpp"

#include "config/settings_watch.hpp"
#include "kernel/app.hpp"

namespace orvane {

void voice_follow_save(VoiceHandle* voice, const Settings& before, const Settings& now,
                       const std::optional<std::string>& token, std::string_view api_base) {
    if (!voice || (before.voice == now.voice && before.hotkeys.ptt == now.hotkeys.ptt)) return;
    voice->set_config(now.voice, now.hotkeys.ptt);
    const bool signed_in = token.has_value();
    // Applies the rule to the old and the new switch with the same sign-in state, so only a change
    // from off to on starts voice; a new ptt key alone ends at set_config. The rule holds only
    // when signed in, so *token has a value.
    if (!voice_should_run(signed_in, before.voice.enabled) && voice_should_run(signed_in, now.voice.enabled)) {
        voice->start(voice_url(api_base), *token);
    } else if (before.voice.enabled && !now.voice.enabled) {
        voice->stop();
    }
}

void voice_follow_session(App& app) {
    app.session.observe([&app](const SessionValue& session) {
        const std::shared_ptr<VoiceHandle>* voice = app.parts.get<VoiceState>().handle.get();
        if (!voice) return;
        if (!session) {
            (*voice)->stop();
            return;
        }
        // Read anew at each session change, so a sign-in uses the settings of that moment.
        Settings settings = app.parts.get<SettingsWatch>().current.get();
        (*voice)->set_config(settings.voice, settings.hotkeys.ptt);
        if (voice_should_run(true, settings.voice.enabled)) (*voice)->start(voice_url(app.service.api_base), session->token);
    });
}

void voice_follow_settings(App& app) {
    app.parts.get<SettingsWatch>().observe([&app](const Settings& before, const Settings& now) {
        const std::shared_ptr<VoiceHandle>* voice = app.parts.get<VoiceState>().handle.get();
        voice_follow_save(voice ? voice->get() : nullptr, before, now, app.session.token(), app.service.api_base);
    });
}

}  // namespace orvane
