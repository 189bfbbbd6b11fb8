/*
 * Keeps the stored credential, the published session, the current user and LOGGED_IN in step when
 * the player signs in or out. sign_in and sign_out take the session lock, change the credential
 * store first and then call apply_session, which raises the generation, updates the state in
 * memory and tells the pages. Tasks that started earlier compare the generation under the same
 * lock to find out whether their result still counts. At a start the token comes back through
 * read_stored_token, which checks its form and its origin.
 */
#include "auth/session.hpp"

#include "kernel/flags.hpp"
#include "platform/data_dir.hpp"
#include "auth/service_urls.hpp"
#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "core/log.hpp"
#include "core/url.hpp"

namespace orvane {

bool token_form_ok(std::string_view token) {
    if (token.empty()) return false;
    // The bytes are read as unsigned: with a signed char, those from 0x80 up would be negative and
    // fail the test for control characters.
    for (unsigned char c : token) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

platform::CredentialEntry session_entry() { return {platform::app_dir_name(), std::string(kSessionUser)}; }

std::string service_origin(std::string_view api_base) {
    auto url = parse_url(api_base);
    // Only scheme, host and port count, so a changed path in the base keeps the stored token
    // usable. Text that is no URL stands for itself, and the comparison in read_stored_token still
    // works on it.
    return url ? url->origin().serialize() : std::string(api_base);
}

std::string stored_credential_text(std::string_view token, std::string_view origin) {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("origin");
    w.string(origin);
    w.key("token");
    w.string(token);
    w.end_object();
    return out;
}

std::optional<StoredCredential> read_stored_credential(std::string_view secret) {
    StoredCredential credential;
    // The first byte tells the two forms apart. A secret that starts with "{" must be a whole
    // record with both strings and is never retried as a bare token; a bare token leaves `origin`
    // empty, which skips the origin check in read_stored_token.
    if (secret.starts_with('{')) {
        auto value = json::parse(secret, answer_limit::record.read_options());
        if (!value || !value->if_object()) return std::nullopt;
        const json::Value* token = value->find("token");
        const json::Value* origin = value->find("origin");
        if (!token || !token->if_string() || !origin || !origin->if_string()) return std::nullopt;
        credential = {*token->if_string(), *origin->if_string()};
    } else {
        credential.token = std::string(secret);
    }
    if (!token_form_ok(credential.token)) return std::nullopt;
    return credential;
}

std::expected<void, std::string> save_token(App& app, std::string_view token) {
    std::expected<void, std::string> saved =
        app.credentials
            ? app.credentials->set_secret(session_entry(), stored_credential_text(token, service_origin(app.service.api_base)))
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
    // Two layers are tested: the store's own failure, then a successful read that found no entry.
    if (!secret || !*secret) return std::nullopt;
    auto credential = read_stored_credential(**secret);
    if (!credential) return std::nullopt;
    if (credential->origin && *credential->origin != service_origin(app.service.api_base)) {
        log::info(log::kLib, "the stored session belongs to {}, not to the service in use", *credential->origin);
        return std::nullopt;
    }
    return std::move(credential->token);
}

AuthStatus auth_snapshot(const App& app) {
    AuthStatus status;
    status.logged_in = app.session.token().has_value();
    // A token can be held before its user is known, so `logged_in` may be true while `user` is
    // none.
    if (status.logged_in) status.user = app.parts.get<AuthState>().user.get();
    return status;
}

std::string auth_status_json(const AuthStatus& status) { return json::encode(status); }

void emit_auth_changed(App& app, const AuthStatus& status) { app.emit_all("auth://changed", auth_status_json(status)); }

namespace {
std::atomic<std::uint64_t> generation{0};
}  // namespace

std::uint64_t session_generation() { return generation.load(); }

SessionLock lock_session() {
    // One mutex serves the whole process. It is not recursive: code that already holds the lock
    // must call the apply_session overload that takes it, since the other one would block on
    // itself.
    static std::mutex lock;
    return SessionLock(lock);
}

void apply_session(App& app, std::optional<std::string> token) {
    auto held = lock_session();
    apply_session(app, std::move(token), held);
}

void apply_session(App& app, std::optional<std::string> token, const SessionLock&) {
    // Raised on each call, even when the same token is applied again, so a task that applies a
    // session itself must read the generation anew afterwards.
    generation.fetch_add(1);
    // The live feed, voice and the overlay follow the session from the publish. Signed in, the
    // token is in place before LOGGED_IN lets the overlay show; signed out, LOGGED_IN is clear
    // before the overlay's modes end, so that none opens again meanwhile.
    if (token) {
        // The user is not touched here: a caller that knows it stores it before this call, so that
        // the snapshot sent below carries it.
        app.session.publish(SessionValue(SignedIn{*token}));
        LOGGED_IN.store(true);
        flags_changed();
    } else {
        app.parts.get<AuthState>().user.set(std::nullopt);
        LOGGED_IN.store(false);
        flags_changed();
        app.session.publish(SessionValue());
    }
    // Sent while the lock is still held, so the pages get the events of successive changes in the
    // order in which they were made.
    emit_auth_changed(app, auth_snapshot(app));
}

std::expected<void, std::string> sign_in(App& app, const std::string& token, User user,
                                         std::optional<std::uint64_t> started) {
    auto held = lock_session();
    // Compared only once the lock is held, so no other change can slip in before the save. If the
    // sign-in began at generation 4 and a sign-out has made it 5, it ends here with the store
    // untouched.
    if (started && session_generation() != *started) return std::unexpected(std::string(kSignInSuperseded));
    auto saved = save_token(app, token);
    if (!saved) return saved;
    // `user` is moved away on the next line, so its id is logged first.
    log::info(log::kLib, "logged in as {}", user.steam_id);
    app.parts.get<AuthState>().user.set(std::move(user));
    apply_session(app, token, held);
    return {};
}

void sign_out(App& app) {
    auto held = lock_session();
    clear_stored_session(app);
    apply_session(app, std::nullopt, held);
}

}  // namespace orvane
