#pragma once
// When voice chat runs: while signed in with voice switched on in the settings. Sign-in,
// sign-out and the settings save all steer voice by this one rule.
#include <optional>
#include <string>
#include <string_view>

#include "auth/service_urls.hpp"
#include "config/settings.hpp"
#include "voice/handle.hpp"

namespace orvane {

struct App;

inline bool voice_should_run(bool signed_in, bool voice_enabled) { return signed_in && voice_enabled; }

// The voice socket's URL under the API base.
inline std::string voice_url(std::string_view api_base) { return api_url(std::string(api_base), "/api/voice"); }

// What a settings save does to voice (`voice` none: no handle yet, nothing happens): when a voice
// member or the ptt key changed, the engine gets the new settings, then starts when the save
// switched voice on while signed in (`token`), or stops when it switched voice off.
void voice_follow_save(VoiceHandle* voice, const Settings& before, const Settings& now,
                       const std::optional<std::string>& token, std::string_view api_base);

// Makes voice follow the session watch: a sign-in hands the voice engine its settings and starts
// it when voice is on; a sign-out stops it. Nothing happens before the engine's handle exists.
void voice_follow_session(App& app);

// Makes voice follow each settings save, as voice_follow_save says.
void voice_follow_settings(App& app);

}  // namespace orvane
