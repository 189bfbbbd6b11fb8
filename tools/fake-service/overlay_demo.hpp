#pragma once
// What the demo world sends over the game now and then besides movement: kills, the player's
// fights with the game's AI (hits dealt and taken), a battle from
// summons to the way back, shared profile cards, friend requests, a server restart notice and
// the web service's notifications (an admin's message, a maintenance notice, a refund),
// and the few web routes the overlay answers them with (sharing one's card, asking a card's
// sharer for friendship, sharing the party route).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::fake {

class FakeService;
class WebService;

// Ticks of 250 ms between the demo's events; each cycle repeats for as long as the world runs.
inline constexpr std::uint64_t kDemoKillEvery = 60;        // 15 s
inline constexpr std::uint64_t kDemoCardEvery = 360;       // 90 s
inline constexpr std::uint64_t kDemoBattleEvery = 1200;    // 5 min
inline constexpr std::uint64_t kDemoRestartEvery = 2400;   // 10 min
inline constexpr std::uint64_t kDemoNotifyEvery = 720;     // 3 min, the first 30 s in
inline constexpr std::uint64_t kDemoFightEvery = 80;       // 20 s, a fight of a few hits

// The overlay messages of tick `n` (JSON texts) at the time epoch + n x 250 ms, for the player
// with Steam id `me` (who deals and takes the fights' hits).
std::vector<std::string> overlay_demo_messages(std::uint64_t n, double epoch_ms, std::string_view me);

// Installs the card share, card friend and party route endpoints.
void install_overlay_demo_routes(FakeService& service, const WebService& accounts);

}  // namespace orvane::fake
