/*
 * Looks a name up in a fixed table of method, path and body and sets that answer on the WebApi, so
 * a further case needs only a new row.
 */
#include "misshapen.hpp"

#include <array>

namespace orvane::fake {

namespace {

struct Misshapen {
    std::string_view name;
    std::string_view method;
    std::string_view target;
    std::string_view body;
};

// The body still parses as JSON; only its shape is off.
constexpr std::array kMisshapen{
    Misshapen{"clan", "GET", "/api/me/clan", R"({"clan":"x"})"},
};

}  // namespace

bool serve_misshapen(WebApi& api, std::string_view which) {
    for (const auto& m : kMisshapen) {
        if (m.name != which) continue;
        api.set_api_reply(std::string(m.method), std::string(m.target), Reply::json(std::string(m.body)));
        return true;
    }
    return false;
}

}  // namespace orvane::fake
