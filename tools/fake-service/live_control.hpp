#pragma once
// The control endpoint for tests and developers on this machine:
//   POST /__fake/live[?repeat=N]
//       the body (a JSON text, sent as it is) goes out as one live message to every open live
//       connection; answers 204 with the number of connections it reached in
//       "X-Live-Connections" (0 when none is open), or 400 when the body is not JSON.
//       With repeat=N (1 to 100000, default 1) the body goes out N times, back to back, as N
//       messages; each copy has every "__SEQ__" in the body replaced by its index (0 to N-1), so
//       `{"t":__SEQ__}` numbers them. A body without the placeholder goes out unchanged.
//       "X-Live-Connections" then counts the connections that took all N. 400, and nothing sent,
//       when N is out of range or not a number, or when any copy is not JSON.
// Every "notify" message pushed joins the player's notification list.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_service.hpp"
#include "live_socket.hpp"
#include "notifications.hpp"

namespace orvane::fake {

inline constexpr std::size_t kMaxRepeat = 100000;

// Registers the control route; `notifications` must outlive the service.
void add_live_control(FakeService& service, std::shared_ptr<LiveSocket> live, Notifications& notifications);

// The value of "repeat" in the query: 1 when absent, none when it is not a whole number from 1
// to kMaxRepeat.
std::optional<std::size_t> repeat_count(std::string_view query);

// `count` copies of `body`, each with "__SEQ__" replaced by the copy's index.
std::vector<std::string> numbered_copies(const std::string& body, std::size_t count);

}  // namespace orvane::fake
