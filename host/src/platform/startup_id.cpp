/*
 * Passes a launcher's startup id from one start to another as an extra command-line argument. The
 * id read from the environment, the one added to the arguments and the one taken out again all
 * pass the same check, so neither end relies on the other's. The X time is parsed separately, from
 * the id's text alone.
 */
#include "platform/startup_id.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace orvane::platform {

namespace {

constexpr std::string_view kArg = "--startup-id=";
// Far more than any launcher's id; an id is not free text to carry around.
constexpr std::size_t kMaxId = 512;

// Printable ASCII without spaces. Bytes from 0x80 up fail whether char is signed (below ' ') or
// unsigned (above 0x7e).
bool usable(std::string_view id) {
    return !id.empty() && id.size() <= kMaxId &&
           std::all_of(id.begin(), id.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

}  // namespace

std::string startup_id_from_environment() {
    for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
        const char* value = std::getenv(name);
        if (value && usable(value)) return value;
    }
    return {};
}

std::optional<std::uint32_t> startup_id_time(std::string_view id) {
    // The last marker counts: "a_TIME1_TIME25" gives 25.
    auto at = id.rfind("_TIME");
    if (at == std::string_view::npos) return std::nullopt;
    auto digits = id.substr(at + 5);
    std::uint32_t time = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
    // Digits must fill the rest, so "25x" gives none, as does a number over 32 bits.
    if (ec != std::errc() || end != digits.data() + digits.size() || time == 0) return std::nullopt;
    return time;
}

std::vector<std::string> with_startup_id(std::vector<std::string> args, std::string_view id) {
    if (usable(id)) args.push_back(std::string(kArg) + std::string(id));
    return args;
}

std::string take_startup_id(std::vector<std::string>& args) {
    std::string id;
    // Removes every matching argument; the last one's value is kept, even where it then proves
    // unusable.
    std::erase_if(args, [&](const std::string& arg) {
        if (!arg.starts_with(kArg)) return false;
        id = arg.substr(kArg.size());
        return true;
    });
    return usable(id) ? id : std::string();
}

}  // namespace orvane::platform
