#pragma once
// The signed-in player as the web service describes them, read from its session reply.
#include <optional>
#include <string>

#include "core/guarded.hpp"
#include "core/json_record.hpp"

namespace orvane {

struct Ban {
    std::optional<double> expires_at;  // Unix ms; none: a ban without end
    std::string message;               // a missing key reads as ""; null fails the record
    bool operator==(const Ban&) const = default;

    static constexpr auto json_fields() {
        return json::fields(json::field("expiresAt", &Ban::expires_at), json::field("message", &Ban::message));
    }
};

struct User {
    std::string steam_id;
    std::string name;
    std::optional<std::string> avatar;
    bool admin = false;
    std::optional<Ban> ban;  // none: not banned
    bool operator==(const User&) const = default;

    static constexpr auto json_fields() {
        return json::fields(json::field("steamId", &User::steam_id).required(),
                            json::field("name", &User::name).required(), json::field("avatar", &User::avatar),
                            json::field("admin", &User::admin).required(), json::field("ban", &User::ban));
    }
};

// The sign-in feature's own state: the signed-in player; none while signed out or while a stored
// token is not confirmed yet.
struct AuthState {
    Guarded<std::optional<User>> user;
};

}  // namespace orvane
