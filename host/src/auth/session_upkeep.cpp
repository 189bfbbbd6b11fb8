#include "auth/session_upkeep.hpp"

#include "auth/session.hpp"
#include "core/json_reader.hpp"
#include "core/log.hpp"

namespace orvane {

namespace {

// Deletes the stored token and signs out, unless another sign-in or sign-out happened since
// `mine`. Blocking work, so it runs on the blocking pool.
Task<void> forget_unless_superseded(App& app, std::uint64_t mine) {
    return app.runtime.blocking([&app, mine] {
        auto held = lock_session();
        if (session_generation() != mine) return;
        clear_stored_session(app);
        apply_session(app, std::nullopt, held);
    });
}

Task<void> pause(const SessionTimings& timings, std::chrono::milliseconds d) {
    return timings.sleep ? timings.sleep(d) : sleep_for(d);
}

// The body holds one JSON value and it is an array: only a one-element array stands for a record.
bool lone_array_or_not_array(std::string_view body) {
    std::size_t i = body.find_first_not_of(" \t\r\n");
    if (i == std::string_view::npos || body[i] != '[') return true;
    auto value = json::parse(body);
    return value && value->if_array() && value->if_array()->size() == 1;
}

// Unchanged only when a user was stored and both bans are absent, or both have equal `expiresAt`
// (both absent, or numerically equal: a NaN equals nothing) and the same message.
bool ban_changed(const std::optional<User>& stored, const User& fresh) {
    return !stored || stored->ban != fresh.ban;
}

SessionOutcome read_session_body(std::string_view body) {
    if (!lone_array_or_not_array(body)) return {SessionOutcome::Failed, std::nullopt};
    auto res = json::decode<SessionRes>(body);
    if (!res) return {SessionOutcome::Failed, std::nullopt};
    if (!res->session) return {SessionOutcome::NoSession, std::nullopt};
    return {SessionOutcome::Confirmed, std::move(res->session)};
}

}  // namespace

bool has_service_prefix(std::string_view token) { return token.starts_with(kServiceTokenPrefix); }

Task<SessionOutcome> fetch_session(Runtime& runtime, std::string api_base, std::shared_ptr<HttpClient> http,
                                   std::string token) {
    HttpRequest request;
    request.url = api_base + "/api/session";
    request.max_body = answer_limit::record.bytes;
    add_bearer(request, token);
    auto sending = http->send(runtime, std::move(request));
    auto reply = co_await std::move(sending);
    if (!reply) co_return SessionOutcome{SessionOutcome::Failed, std::nullopt};
    if (reply->status == 401) co_return SessionOutcome{SessionOutcome::NoSession, std::nullopt};
    if (reply->status < 200 || reply->status > 299) co_return SessionOutcome{SessionOutcome::Failed, std::nullopt};
    co_return read_session_body(reply->body);
}

Task<RotationOutcome> rotate_request(Runtime& runtime, std::string api_base, std::shared_ptr<HttpClient> http,
                                     std::string token) {
    HttpRequest request;
    request.method = "POST";
    request.url = api_base + "/api/auth/app/rotate";
    request.max_body = answer_limit::record.bytes;
    // A redirect is followed only within the API base's origin: one elsewhere ends the request
    // before the older token goes there, and is no answer.
    request.redirects = HttpRedirects::same_origin;
    add_bearer(request, token);
    auto sending = http->send(runtime, std::move(request));
    auto reply = co_await std::move(sending);
    RotationOutcome skipped{RotationOutcome::Skipped, {}};
    if (!reply) co_return skipped;
    if (reply->status == 401) co_return RotationOutcome{RotationOutcome::Rejected, {}};
    if (reply->status != 200) co_return skipped;
    auto rotated = json::decode<Rotated>(reply->body);
    if (!rotated) co_return skipped;
    std::string& fresh = rotated->token;
    if (fresh.size() < kServiceTokenPrefix.size() || fresh.size() > kMaxServiceTokenBytes ||
        !has_service_prefix(fresh) || !token_form_ok(fresh))
        co_return skipped;
    co_return RotationOutcome{RotationOutcome::NewToken, std::move(fresh)};
}

// Every change this task makes to the account happens under the session lock and only while no
// other sign-in or sign-out happened since the task's own last change (`mine`): a logout or a
// browser sign-in meanwhile ends the task, so a late answer never revives a revoked token.
Task<void> rotate_app_token(App& app, SessionTimings timings) {
    ServiceClient& service = app.service;
    std::uint64_t mine = 0;
    auto read = [&app, &mine] {
        auto held = lock_session();
        mine = session_generation();
        return read_stored_token(app);
    };
    auto reading = app.runtime.blocking(read);
    std::optional<std::string> stored = co_await std::move(reading);
    if (!stored) {
        emit_auth_changed(app, auth_snapshot(app));
        co_return;
    }
    std::string token = std::move(*stored);

    if (!has_service_prefix(token)) {
        auto rotating = rotate_request(app.runtime, service.api_base, service.http, token);
        RotationOutcome outcome = co_await std::move(rotating);
        if (outcome.kind == RotationOutcome::Skipped) {
            log::info(log::kLib, "app token rotate skipped, retry next start");
        } else if (outcome.kind == RotationOutcome::Rejected) {
            log::warn(log::kLib, "old app token rejected on rotate, logging out");
            auto forgetting = forget_unless_superseded(app, mine);
            co_await std::move(forgetting);
            co_return;
        } else {
            auto keep = [&app, &mine, &outcome]() -> std::optional<std::expected<void, std::string>> {
                auto held = lock_session();
                if (session_generation() != mine) return std::nullopt;
                return save_token(app, outcome.token);
            };
            auto keeping = app.runtime.blocking(keep);
            std::optional<std::expected<void, std::string>> saved = co_await std::move(keeping);
            if (!saved) co_return;  // signed in or out meanwhile: that session stands
            if (!*saved) log::warn(log::kLib, "rotated app token not saved: {}", saved->error());
            log::info(log::kLib, "app token rotated");
            token = std::move(outcome.token);
        }
    }

    // Publish: signed in as far as the pages can tell, with the user still unknown.
    auto publish = [&app, &mine, &token] {
        auto held = lock_session();
        if (session_generation() != mine) return false;
        app.session.hold_token(token);
        emit_auth_changed(app, auth_snapshot(app));
        return true;
    };
    auto publishing = app.runtime.blocking(publish);
    bool published = co_await std::move(publishing);
    if (!published) co_return;

    bool applied = false;
    for (;;) {
        auto fetching = fetch_session(app.runtime, service.api_base, service.http, token);
        SessionOutcome outcome = co_await std::move(fetching);

        if (outcome.kind == SessionOutcome::Confirmed) {
            auto confirm = [&app, &mine, &token, &outcome, applied] {
                auto held = lock_session();
                if (session_generation() != mine) return;
                app.parts.get<AuthState>().user.set(std::move(outcome.user));
                if (applied) {
                    emit_auth_changed(app, auth_snapshot(app));
                } else {
                    apply_session(app, token, held);
                }
            };
            auto confirming = app.runtime.blocking(confirm);
            co_await std::move(confirming);
            co_return;
        }
        if (outcome.kind == SessionOutcome::NoSession) {
            auto forgetting = forget_unless_superseded(app, mine);
            co_await std::move(forgetting);
            co_return;
        }
        // Failed: signed in with the stored token while the session cannot
        // be confirmed.
        if (!applied) {
            auto adopt = [&app, &mine, &token] {
                auto held = lock_session();
                if (session_generation() != mine) return false;
                apply_session(app, token, held);
                mine = session_generation();
                return true;
            };
            auto signing_in = app.runtime.blocking(adopt);
            bool signed_in = co_await std::move(signing_in);
            if (!signed_in) co_return;
            applied = true;
        }
        auto waiting = pause(timings, timings.confirm_retry);
        co_await std::move(waiting);
        if (session_generation() != mine || app.session.token() != token) co_return;
    }
}

Task<void> session_refresh_loop(App& app, SessionTimings timings) {
    ServiceClient& service = app.service;
    for (;;) {
        auto waiting = pause(timings, timings.refresh_interval);
        co_await std::move(waiting);
        std::optional<std::string> token = app.session.token();
        if (!token) continue;
        auto fetching = fetch_session(app.runtime, service.api_base, service.http, *token);
        SessionOutcome outcome = co_await std::move(fetching);
        if (outcome.kind != SessionOutcome::Confirmed) continue;

        // Stored only while the token it was fetched with is still the one in use, so a reply
        // that arrives after a sign-out or another sign-in is dropped. The pages are told only
        // when the ban changed (or the first user arrived); a new name or picture alone waits for
        // the next auth_status or auth://changed.
        auto store = [&app, &token, &outcome] {
            auto held = lock_session();
            if (app.session.token() != token) return;
            std::optional<User> stored = app.parts.get<AuthState>().user.get();
            bool changed = ban_changed(stored, *outcome.user);
            app.parts.get<AuthState>().user.set(std::move(outcome.user));
            if (changed) emit_auth_changed(app, auth_snapshot(app));
        };
        auto storing = app.runtime.blocking(store);
        co_await std::move(storing);
    }
}

Task<void> end_web_session(App& app, std::string token) {
    HttpRequest request;
    request.method = "POST";
    request.url = app.service.api_base + "/api/auth/app/logout";
    request.max_body = answer_limit::record.bytes;
    request.redirects = HttpRedirects::none;
    add_bearer(request, token);
    auto sending = app.service.http->send(app.runtime, std::move(request));
    auto ignored = co_await std::move(sending);
    (void)ignored;
}

Task<std::string> logout(App& app) {
    std::optional<std::string> token = app.session.token();
    if (token) {
        auto ending = end_web_session(app, std::move(*token));
        co_await std::move(ending);
    }
    auto forget = [&app] { sign_out(app); };
    auto forgetting = app.runtime.blocking(forget);
    co_await std::move(forgetting);
    co_return std::string("null");
}

void start_token_rotation(App& app) { app.runtime.spawn(rotate_app_token(app), "token-rotation"); }

void start_session_refresh(App& app) { app.runtime.spawn(session_refresh_loop(app), "session-refresh"); }

void register_auth_setup(SetupSteps& steps) {
    steps.add(SetupStage::shown, "token rotation", start_token_rotation);
    steps.add(SetupStage::shown, "session refresh", start_session_refresh);
}

}  // namespace orvane
