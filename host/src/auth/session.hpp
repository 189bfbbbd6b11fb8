#pragma once
// The account state: the web service's session records, the app token's entry in the credential
// store, the pages' view of the account (AuthStatus) and apply_session, the one place that signs
// the program in or out.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/app.hpp"
#include "auth/user.hpp"
#include "core/http.hpp"
#include "core/json_record.hpp"

namespace orvane {

// Reply of the session fetch: the player, or none for no session.
struct SessionRes {
    std::optional<User> session;
    static constexpr auto json_fields() { return json::fields(json::field("session", &SessionRes::session)); }
};

// Reply of the code exchange.
struct Exchange {
    std::string token;
    static constexpr auto json_fields() { return json::fields(json::field("token", &Exchange::token).required()); }
};

// Reply of the token rotation.
struct Rotated {
    std::string token;
    static constexpr auto json_fields() { return json::fields(json::field("token", &Rotated::token).required()); }
};

// What the pages see of the account: the reply of auth_status and login, and the payload of
// auth://changed. Built fresh for every use.
struct AuthStatus {
    bool logged_in = false;
    std::optional<User> user;  // only while a token is present
    bool operator==(const AuthStatus&) const = default;

    static constexpr auto json_fields() {
        return json::fields(json::field("loggedIn", &AuthStatus::logged_in), json::field("user", &AuthStatus::user));
    }
};

inline constexpr std::string_view kSessionUser = "app-session";

// A token may go into a header: it is not empty and holds no control character (C0, DEL).
// Tokens from the web service or the credential store that fail this are refused.
bool token_form_ok(std::string_view token);

// The app token's entry: service app_dir_name(), user "app-session".
platform::CredentialEntry session_entry();

// The stored credential: the token and the origin of the service that issued it, kept as
// {"origin":"https://api.orvane.vn","token":"orv_…"}, so that a token is only ever sent to the
// service it came from. A secret stored before the origin was kept is the token alone.
struct StoredCredential {
    std::string token;
    std::optional<std::string> origin;  // none: stored before origins were kept
};

// The origin of an API base ("https://api.orvane.vn"), as stored with its tokens.
std::string service_origin(std::string_view api_base);
std::string stored_credential_text(std::string_view token, std::string_view origin);
// None when the secret is neither form, or its token's form is refused.
std::optional<StoredCredential> read_stored_credential(std::string_view secret);

// Blocking (the credential store). Stores the token with the origin of the service in use,
// replacing an earlier one; the error is "Không lưu được phiên đăng nhập: {}" with the store's
// error text.
std::expected<void, std::string> save_token(App& app, std::string_view token);

// Blocking. Deletes the entry; every failure is ignored.
void clear_stored_session(App& app);

// Blocking. The stored token; none when there is none, the store fails, the token's form is
// refused, or it was issued by another service than the one in use (it then stays stored, for a
// start with that service). A token stored without its origin is taken as the service's in use.
std::optional<std::string> read_stored_token(App& app);

AuthStatus auth_snapshot(const App& app);
// Compact JSON: {"loggedIn":…,"user":…} with every key written, nulls included.
std::string auth_status_json(const AuthStatus& status);
void emit_auth_changed(App& app, const AuthStatus& status);

// Sign-ins and sign-outs are serialised: whoever changes the stored token and then applies the
// session holds this lock across both, so an interleaved sign-in and sign-out cannot leave a
// token stored while the program shows signed out, or the reverse. Blocking: take it on the
// blocking pool (or a thread of one's own), never across a co_await.
using SessionLock = std::unique_lock<std::mutex>;
[[nodiscard]] SessionLock lock_session();

// Counts the apply_session calls of the process. A task that began before a sign-in or sign-out
// compares it (under the session lock) to learn that one happened meanwhile.
std::uint64_t session_generation();

// Signs in (a token) or out (none): on sign-out the user, LOGGED_IN, the session watch with its
// token (whose observers steer the live feed, voice and the overlay's modes), then auth://changed. Never fails.
// The first form takes the session lock itself.
void apply_session(App& app, std::optional<std::string> token);
void apply_session(App& app, std::optional<std::string> token, const SessionLock& held);

// The sign-in's answer when a sign-out (or another sign-in) came after it began.
inline constexpr std::string_view kSignInSuperseded = "Đăng nhập đã bị hủy";

// Blocking. Stores the token, then (logging "logged in as <steamId>") keeps the user and signs in,
// as one step under the session lock. A failed store changes nothing and gives save_token's error.
// With `started` (the session_generation() read when the sign-in began), a sign-in that a later
// sign-out or sign-in has overtaken changes nothing either and gives kSignInSuperseded: the later
// of the two wins.
std::expected<void, std::string> sign_in(App& app, const std::string& token, User user,
                                         std::optional<std::uint64_t> started = std::nullopt);

// Blocking. Deletes the stored entry and signs out, as one step under the session lock.
void sign_out(App& app);

}  // namespace orvane
