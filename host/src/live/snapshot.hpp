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

}  // namespace orvane
