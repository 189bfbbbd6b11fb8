#pragma once
// When voice chat runs: while signed in with voice switched on in the settings. Sign-in,
// sign-out and the settings save all steer voice by this one rule.
#include <optional>
#include <string>
#include <string_view>

#include "auth/service_urls.hpp"

namespace orvane {

struct App;

inline bool voice_should_run(bool signed_in, bool voice_enabled) { return signed_in && voice_enabled; }

// The voice socket's URL under the API base.
inline std::string voice_url(std::string_view api_base) { return api_url(std::string(api_base), "/api/voice"); }

// Makes voice follow the session watch: a sign-in hands the voice engine its settings and starts
// it when voice is on; a sign-out stops it. Nothing happens before the engine's handle exists.
void voice_follow_session(App& app);

}  // namespace orvane
