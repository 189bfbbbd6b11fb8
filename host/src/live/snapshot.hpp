#pragma once
// Which live messages state the whole of something, so that a newer one makes an older one
// that has not reached a page yet worthless.
#include <string>

#include "live/message.hpp"

namespace orvane {

// The key under which a newer message replaces an older one still waiting for a page; empty
// for a message that must reach the pages whatever follows (kills, notifications, cards, ...).
// A "pos" replaces only an older "pos" of the same player that carried the same optional
// values, since the pages keep the previous bone, blood, oxygen and bone zone when one is left out.
std::string live_snapshot_key(const LiveMessage& message);

// The key of a message that states the whole of something the pages follow, yet must reach a
// page that is up even when a newer one follows (the page folds it into what it already has: a
// friends list prunes the friends it knew), or empty. A page that loads again gets the latest of
// each: the friends list, the clan, the party, the battle.
std::string live_state_key(const LiveMessage& message);

// The list a message only adds to on the pages (kills, damage, notifications, cards, friend
// requests, opened AI zones), or empty. Of a flood of one list, the pages need only as many as
// they keep: kLiveListPerTurn, the longest such list a page keeps (50 notifications, 50 damage
// entries), per main-loop turn.
std::string live_list_key(const LiveMessage& message);
inline constexpr std::size_t kLiveListPerTurn = 50;

}  // namespace orvane
