#include "auth/session.hpp"

#include "app/flags.hpp"
#include "app/overlay_modes.hpp"
#include "auth/data_dir.hpp"
#include "auth/service_urls.hpp"
#include "core/log.hpp"

namespace orvane {

bool token_form_ok(std::string_view token) {
    if (token.empty()) return false;
    for (unsigned char c : token) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

platform::CredentialEntry session_entry() { return {app_dir_name(), std::string(kSessionUser)}; }

std::expected<void, std::string> save_token(App& app, std::string_view token) {
    std::expected<void, std::string> saved =
        app.credentials ? app.credentials->set_secret(session_entry(), token)
                        : std::expected<void, std::string>(std::unexpect, "no credential store");
    if (!saved) return std::unexpected("Không lưu được phiên đăng nhập: " + saved.error());
    return {};
}

void clear_stored_session(App& app) {
    if (app.credentials) (void)app.credentials->delete_secret(session_entry());
}

std::optional<std::string> read_stored_token(App& app) {
    if (!app.credentials) return std::nullopt;
    auto secret = app.credentials->get_secret(session_entry());
    if (!secret || !*secret || !token_form_ok(**secret)) return std::nullopt;
    return std::move(**secret);
}

void add_bearer(HttpRequest& request, std::string_view token) {
    std::erase_if(request.headers, [](const auto& h) {
        return h.first.size() == 13 && std::equal(h.first.begin(), h.first.end(), "authorization",
                                                  [](char a, char b) { return (a | 0x20) == b; });
    });
    request.headers.emplace_back("Authorization", "Bearer " + std::string(token));
}

AuthStatus auth_snapshot(const AppState& state) {
    AuthStatus status;
    status.logged_in = state.token.with_lock([](const std::optional<std::string>& t) { return t.has_value(); });
    if (status.logged_in) status.user = state.user.get();
    return status;
}

std::string auth_status_json(const AuthStatus& status) { return json::encode(status); }

void emit_auth_changed(App& app, const AuthStatus& status) { app.emit_all("auth://changed", auth_status_json(status)); }

namespace {
std::atomic<std::uint64_t> generation{0};
}  // namespace

std::uint64_t session_generation() { return generation.load(); }

SessionLock lock_session() {
    static std::mutex lock;
    return SessionLock(lock);
}

void apply_session(App& app, std::optional<std::string> token) {
    auto held = lock_session();
    apply_session(app, std::move(token), held);
}

void apply_session(App& app, std::optional<std::string> token, const SessionLock&) {
    AppState& state = app.state;
    generation.fetch_add(1);
    state.token.set(token);
    const std::shared_ptr<LiveChannel>* live = state.live.get();
    const std::shared_ptr<VoiceHandle>* voice = state.voice.get();

    if (token) {
        if (live) (*live)->send(LiveSession{api_url(state.api_base, "/api/ws"), *token});
        Settings settings = state.settings.get();
        if (voice) {
            (*voice)->set_config(settings.voice, settings.hotkeys.ptt);
            if (settings.voice.enabled) (*voice)->start(api_url(state.api_base, "/api/voice"), *token);
        }
        LOGGED_IN.store(true);
    } else {
        state.user.set(std::nullopt);
        if (live) (*live)->send(std::nullopt);
        if (voice) (*voice)->stop();
        LOGGED_IN.store(false);
        // Leaving the menu this way gives the focus back to nobody.
        set_overlay_mode(app, OverlayMode::edit, false, true);
        sync_escape_shortcut(app);
        set_overlay_mode(app, OverlayMode::bigmap, false, true);
        sync_escape_shortcut(app);
        set_overlay_mode(app, OverlayMode::menu, false, false);
        sync_escape_shortcut(app);
    }
    emit_auth_changed(app, auth_snapshot(state));
}

std::expected<void, std::string> sign_in(App& app, const std::string& token, User user) {
    auto held = lock_session();
    auto saved = save_token(app, token);
    if (!saved) return saved;
    log::info(log::kLib, "logged in as {}", user.steam_id);
    app.state.user.set(std::move(user));
    apply_session(app, token, held);
    return {};
}

void sign_out(App& app) {
    auto held = lock_session();
    clear_stored_session(app);
    apply_session(app, std::nullopt, held);
}

}  // namespace orvane
