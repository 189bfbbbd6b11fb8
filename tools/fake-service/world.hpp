#pragma once
// The demo world of the fake web service: the signed-in player walking a loop through the
// jungle, friends and party members moving nearby, a clan mate, and AI zones that open now and
// then, sent on the live socket at the game's rate (a tick every 250 ms).
//
// `step` is the whole world: a function of the tick number that answers the live messages of
// that tick, so tests can read any moment of it; only the friend list it sends also holds the
// friends the service's roster has at that moment (those accepted meanwhile among them). `start` sends every tick through `send` on a
// thread of its own until `stop` (or destruction). Further demo content (kills, battles,
// notices) joins `step` as more messages of a tick.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace orvane::fake {

struct WorldPlayer {
    std::string steam_id;
    std::string name;
};

class World {
public:
    using Send = std::function<void(std::span<const std::string>)>;

    static constexpr std::chrono::milliseconds kTick{250};
    // Ticks between the full messages that a newly opened connection needs (the player's whole
    // state, the friend list, party, clan and open AI zones).
    static constexpr std::uint64_t kFullEvery = 8;
    // An AI zone opens every this many ticks and stays open for kZoneOpenTicks.
    static constexpr std::uint64_t kZoneEvery = 180;
    static constexpr std::uint64_t kZoneOpenTicks = 720;

    // The Steam ids of the player's friends that the rest of the service lists (the friends
    // endpoint, where an accepted request joins), asked at each friend list the world sends.
    using Roster = std::function<std::vector<std::string>()>;

    // `me` is the player the world moves; `epoch_ms` the service's clock at tick 0; `roster`,
    // when given, the friends listed besides those moving in the world.
    World(WorldPlayer me, double epoch_ms, Roster roster = nullptr);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The messages of tick `n` (JSON texts), at the time epoch + n x 250 ms.
    std::vector<std::string> step(std::uint64_t n) const;

    // Sends every tick from now on through `send`, one every `pace` of the steady clock (tests
    // run the world faster than the game).
    void start(Send send, std::chrono::milliseconds pace = kTick);
    void stop();

private:
    WorldPlayer me_;
    double epoch_ms_;
    Roster roster_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace orvane::fake
