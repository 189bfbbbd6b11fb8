#pragma once
// The web service's account endpoints, installed on a FakeService over a scriptable state:
//   GET  /api/auth/app/start     the browser's sign-in start: redirects to the loopback `redirect`
//                                with a fresh `code` and the same `state`
//   POST /api/auth/app/exchange  {code, verifier} -> {token} with an older app token (one that a
//                                later start rotates), the verifier checked against the start's
//                                code_challenge (S256)
//   GET  /api/session            bearer -> {session: user}, 401 for a token that opens none
//   POST /api/auth/app/rotate    bearer (an older app token) -> {token} with a service token
//   POST /api/auth/app/logout    bearer -> the token stops opening a session
// and, for end-to-end tests (install_control), a start page held back:
//   POST /__fake/sign-in/hold    the next start page waits (at most 120 s) before it redirects
//   GET  /__fake/sign-in/held    {"redirect": the held start's loopback callback URL, or null}
//   POST /__fake/sign-in/release the held start page redirects now
// Every request is recorded by the FakeService as usual.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_service.hpp"

namespace orvane::fake {

// Service tokens begin with this, as the program expects of the real service.
inline constexpr std::string_view kServiceTokenPrefix = "orv_";

// The player a sign-in signs in as, unless a test sets another.
inline constexpr std::string_view kDefaultUserJson =
    R"({"steamId":"76561198000000001","name":"Người chơi thử","avatar":null,"admin":false,"ban":null})";

class WebService {
public:
    // Installs the routes above on `service`, which must outlive this object's use.
    explicit WebService(FakeService& service);

    // Installs the control routes above.
    void install_control(FakeService& service);

    // The user object (JSON text) that the next sign-ins sign in as.
    void set_sign_in_user(std::string user_json);

    // Makes `token` open a session of `user_json`; also changes the user of a token that has one.
    void add_session(std::string token, std::string user_json = std::string(kDefaultUserJson));
    void revoke(const std::string& token);
    bool is_valid(const std::string& token) const;
    // The tokens of this run that open a session (a kept session of an earlier run is known
    // only by its token's hash).
    std::vector<std::string> valid_tokens() const;
    // Fresh tokens of the two forms, not yet opening a session.
    static std::string new_service_token();
    static std::string new_app_token();

    // Keeps the sessions in `file` from now on: the sessions it holds are loaded (an unreadable
    // or malformed file counts as none), and the file is written again after every change, so a
    // demo stays signed in across restarts of the service. The file holds each token's SHA-256
    // and its user, never the token itself, and is written with mode 0600.
    void keep_sessions_in(std::filesystem::path file);

    // While set, requests to `path` get `reply` instead of the service's own answer (any method).
    void override_reply(std::string path, Reply reply);
    void clear_override(const std::string& path);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace orvane::fake
