#pragma once
// The one application state record. Each changing field has its own lock, held only to copy or
// replace the value; the set-once cells are filled by the setup step.
#include <memory>
#include <optional>
#include <string>

#include "auth/user.hpp"
#include "config/settings.hpp"
#include "core/guarded.hpp"
#include "core/http.hpp"
#include "live/session.hpp"
#include "voice/handle.hpp"

namespace orvane {

struct AppState {
    AppState(std::string base, std::shared_ptr<HttpClient> client, Settings loaded)
        : api_base(std::move(base)), http(std::move(client)), settings(std::move(loaded)) {}

    const std::string api_base;
    const std::shared_ptr<HttpClient> http;
    Guarded<std::optional<std::string>> token;
    Guarded<std::optional<User>> user;
    Guarded<Settings> settings;
    SetOnce<std::shared_ptr<LiveChannel>> live;
    SetOnce<std::shared_ptr<VoiceHandle>> voice;
};

}  // namespace orvane
