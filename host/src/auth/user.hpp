#pragma once
// The signed-in player as the web service describes them.
#include <optional>
#include <string>

namespace orvane {

struct Ban {
    std::optional<double> expires_at;  // Unix ms; none: a ban without end
    std::string message;
    bool operator==(const Ban&) const = default;
};

struct User {
    std::string steam_id;
    std::string name;
    std::optional<std::string> avatar;
    bool admin = false;
    std::optional<Ban> ban;
    bool operator==(const User&) const = default;
};

}  // namespace orvane
