#pragma once
// The player's garage, saved skins and actions on the dino being played, installed on a
// FakeService over a small stored state that the requests really change:
//   GET    /api/garage                  {slots, limit, current, cooldown, command, now}
//   POST   /api/garage/store            stores the dino in play (a command that waits, runs, ends)
//   POST   /api/garage/retrieve/{id}    {swap}: takes a stored dino back into the game
//   POST   /api/garage/cancel           cancels the command while it still waits
//   PATCH  /api/garage/{id} {name}      renames (at most 24 characters); DELETE removes
//   POST   /api/player/unstuck|slay     actions on the dino in play; unstuck at most every 30 s
//   POST   /api/player/skin             {colors, pattern}: paints the dino in play
//   GET    /api/skins[?species=]        {skins}; POST {species, colors, sex, pattern, name} {skin}
//   PATCH  /api/skins/{id}              {colors, sex, pattern, name} {skin}; DELETE {ok}
// A command waits `wait_ms` before it reaches the game server, runs for `run_ms`, and then
// holds stores and retrieves back for `cooldown_ms`. Refusals answer 4xx with an `error` text;
// every request needs a bearer token that opens a session at `accounts`.
#include <cstdint>
#include <functional>
#include <memory>

#include "fake_service.hpp"
#include "web_service.hpp"

namespace orvane::fake {

struct GarageTiming {
    std::int64_t wait_ms = 10000;
    std::int64_t run_ms = 3000;
    std::int64_t cooldown_ms = 15000;
};

class GarageApi {
public:
    // `now` gives Unix milliseconds; the garage's commands advance on its clock.
    GarageApi(FakeService& service, const WebService& accounts, std::function<std::int64_t()> now = nullptr,
              GarageTiming timing = {});
    ~GarageApi();
    GarageApi(const GarageApi&) = delete;
    GarageApi& operator=(const GarageApi&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvane::fake
