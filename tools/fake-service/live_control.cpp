/*
 * Turns one POST body into a run of live messages. The handler reads the count from the query,
 * makes that many copies, checks that they are JSON, records them in the notification list and
 * pushes them as one run. Both refusals come before the recording, so a refused request leaves
 * nothing in the list or on a socket.
 */
#include "live_control.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace orvane::fake {

namespace {

constexpr std::string_view kSeqPlaceholder = "__SEQ__";

}  // namespace

// The first "repeat" decides and later ones are not looked at. One without a value leaves no
// digits to read, which counts as malformed, not absent: "a=1&repeat=3" gives 3, "repeat=" gives
// none.
std::optional<std::size_t> repeat_count(std::string_view query) {
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) != "repeat") continue;
        std::string_view digits = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        std::size_t n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // Comparing `end` rejects trailing characters, as in "5x"; a number too large for size_t
        // is reported in `ec`.
        if (ec != std::errc() || end != digits.data() + digits.size() || n < 1 || n > kMaxRepeat) return std::nullopt;
        return n;
    }
    return 1;
}

std::vector<std::string> numbered_copies(const std::string& body, std::size_t count) {
    std::vector<std::string> copies;
    copies.reserve(count);
    if (body.find(kSeqPlaceholder) == std::string::npos) {
        copies.assign(count, body);
        return copies;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::string copy;
        std::string index = std::to_string(i);
        std::size_t from = 0;
        for (std::size_t at; (at = body.find(kSeqPlaceholder, from)) != std::string::npos;
             from = at + kSeqPlaceholder.size()) {
            copy.append(body, from, at - from);
            copy += index;
        }
        copy.append(body, from);
        copies.push_back(std::move(copy));
    }
    return copies;
}

void add_live_control(FakeService& service, std::shared_ptr<LiveSocket> live, Notifications& notifications) {
    // The route holds the socket too: a connection may still be served while the program ends.
    service.route("POST", "/__fake/live", [live, &notifications](const Request& r) {
        auto repeat = repeat_count(r.query);
        if (!repeat) {
            return Reply::text("repeat must be a whole number from 1 to " + std::to_string(kMaxRepeat) + "\n", 400);
        }
        std::vector<std::string> messages = numbered_copies(r.body, *repeat);
        // Copies without the placeholder are all the body itself.
        bool numbered = r.body.find(kSeqPlaceholder) != std::string::npos;
        // Each numbered copy needs its own check, as the index can decide: `__SEQ__5` gives 05 for
        // copy 0, which is not JSON, and 15 for copy 1, which is.
        bool all_json = numbered ? std::all_of(messages.begin(), messages.end(),
                                               [](const std::string& m) { return nlohmann::json::accept(m); })
                                 : nlohmann::json::accept(r.body);
        if (!all_json) return Reply::text("the body is not JSON\n", 400);
        // Recorded before the push, so the list already holds a notification when its live message
        // arrives.
        for (const auto& m : messages) notifications.remember(m);
        std::size_t reached = live->push(messages);
        return Reply{204, {{"X-Live-Connections", std::to_string(reached)}}, "", {}};
    });
}

}  // namespace orvane::fake
