#pragma once
// The player's social and quest endpoints of the proxied API, over a small demo world that the
// requests really change (a bearer token that `accounts` knows is required, else 401 {}):
//   GET    /api/friends                   {friends, incoming, outgoing}
//   POST   /api/friends/<id>/accept       an incoming request becomes a friend
//   POST   /api/friends/<id>/decline      an incoming request goes away
//   DELETE /api/friends/<id>              a sent request (or a friend) goes away
//   GET    /api/me/card, PUT /api/me/card the player's card {card: {birth, team, motto, avatar}};
//                                         texts longer than 30 (motto 60) characters answer 400
//   GET    /api/me/level (the player's clan is the clan world's: clan_api)
//   GET    /api/economy/quests            {quests, balance, resetAt: {daily, weekly}}
//   POST   /api/economy/quests {questId}  claims a finished quest's coins and experience
// A request id that is not (or no longer) known answers 404 with an `error` text.
// demo_kills() and demo_server() give a kill history and a busy server for the same world.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clan_api.hpp"
#include "fake_service.hpp"
#include "web_service.hpp"

namespace orvane::fake {

using Clock = std::function<std::int64_t()>;  // Unix milliseconds

std::int64_t unix_ms_now();

class SocialApi {
public:
    // `accounts` must outlive the service's use. Quest rewards go into `wallet`, the one the
    // clans spend from, and the quest list shows its balance; their experience raises `level`
    // (the clan lists' too when shared), a demo level of its own when none is given.
    SocialApi(FakeService& service, const WebService& accounts, std::shared_ptr<Wallet> wallet, Clock clock = unix_ms_now,
              std::shared_ptr<PlayerLevel> level = nullptr);

    // The live "friend" messages of the current friends, as the service announces them.
    std::vector<std::string> friend_messages() const;
    // The Steam ids of the current friends, for the live friend list.
    std::vector<std::string> friend_ids() const;

    // Called with the live "friend" message of a request just accepted, so that the new friend
    // shows wherever the friends are listed. Set before the service answers requests.
    void on_new_friend(std::function<void(std::vector<std::string>)> announce);

private:
    struct State;
    std::shared_ptr<State> state_;
};

// `count` kills spread over the last day before `now`, newest first, as JSON texts of live
// "kill" messages.
std::vector<std::string> demo_kills(std::int64_t now, int count = 160);
// A live "server" message of a server with players.
std::string demo_server(std::int64_t now);

}  // namespace orvane::fake
