#pragma once
// Keeping the session current once a token exists: the session fetch, the start-up token task
// (an older token is rotated first, then the session is confirmed, again every 15 s while the
// web service cannot be reached), the refresh every 120 s, and sign-out.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/app.hpp"
#include "kernel/setup_steps.hpp"
#include "auth/user.hpp"
#include "core/async.hpp"
#include "core/http.hpp"

namespace orvane {

// Service tokens begin with this; any other stored token is an older app token.
inline constexpr std::string_view kServiceTokenPrefix = "orv_";
inline constexpr std::size_t kMaxServiceTokenBytes = 256;

bool has_service_prefix(std::string_view token);

struct SessionOutcome {
    enum Kind { Confirmed, NoSession, Failed };
    Kind kind = Failed;
    std::optional<User> user;  // set with Confirmed
};

// GET api_base + "/api/session" with the token's bearer header. 401 is NoSession; a 2xx reply
// whose body is a SessionRes gives Confirmed (with a user) or NoSession (session null or
// missing); everything else is Failed, also an error reply of any other status, so that a
// server hiccup never reads as "no session".
Task<SessionOutcome> fetch_session(Runtime& runtime, std::string api_base, std::shared_ptr<HttpClient> http,
                                   std::string token);

struct RotationOutcome {
    enum Kind { NewToken, Rejected, Skipped };
    Kind kind = Skipped;
    std::string token;  // set with NewToken
};

// POST api_base + "/api/auth/app/rotate" with the older token's bearer header; a redirect is
// followed only within the API base's origin, so the token goes nowhere else and an answer from
// another origin is none.
Task<RotationOutcome> rotate_request(Runtime& runtime, std::string api_base, std::shared_ptr<HttpClient> http,
                                     std::string token);

struct SessionTimings {
    std::chrono::milliseconds confirm_retry{std::chrono::seconds(15)};
    std::chrono::milliseconds refresh_interval{std::chrono::seconds(120)};
    AsyncSleep sleep;  // empty: a steady timer on the task's executor
};

// The start-up token task: started once by the setup step; ends by itself.
Task<void> rotate_app_token(App& app, SessionTimings timings = {});

// Fetches the session every refresh_interval while a token is held, keeps the stored user current
// and emits auth://changed when the player's ban changed or the first user arrived. Never signs
// out and never ends.
Task<void> session_refresh_loop(App& app, SessionTimings timings = {});

// Tells the web service that the token's session ends (POST /api/auth/app/logout with its bearer
// header); the reply is not read.
Task<void> end_web_session(App& app, std::string token);

// The logout command: tells the web service (when a token is held; the reply is not read),
// deletes the stored token and signs out. Answers JSON null; never fails.
Task<std::string> logout(App& app);

// Spawn the two tasks on the runtime.
void start_token_rotation(App& app);
void start_session_refresh(App& app);

// Signing in with a stored token, the setup's last steps: the token task, then the refresh.
void register_auth_setup(SetupSteps& steps);

}  // namespace orvane
