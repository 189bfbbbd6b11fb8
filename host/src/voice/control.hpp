#pragma once
// The voice server's control messages (JSON text frames) and the client's ping.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace orvane {

// One message of the voice server.
struct In {
    struct Ready {  // the client is in the voice channel
        std::uint32_t radius;
        bool operator==(const Ready&) const = default;
    };
    struct Pong {  // the answer to the ping that carried `c`
        std::uint64_t c;
        bool operator==(const Pong&) const = default;
    };
    struct Status {
        bool inGame;
        bool operator==(const Status&) const = default;
    };
    struct Near {
        bool inGame;
        bool operator==(const Near&) const = default;
    };

    std::variant<Ready, Pong, Status, Near> message;
    bool operator==(const In&) const = default;
};

// Reads one text frame strictly: one JSON object {"type": kind, field: value, ...} with the tag
// anywhere, the kind's field exactly once and of its exact type (integers without sign, fraction
// or exponent), other keys dropped; or the array form [kind, value]. At most 127 levels of
// nesting. The error says which rule was broken.
std::expected<In, std::string> parse_voice_message(std::string_view text);

// {"type":"ping","c":<c>}
std::string voice_ping_text(std::uint64_t c);

}  // namespace orvane
