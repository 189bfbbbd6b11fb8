// The fake web service's demo world, read through the program's own live message codec.
#include "world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <set>

#include "live/message_codec.hpp"

namespace orvane {
namespace {

using fake::World;
using namespace std::chrono_literals;

// Message times count milliseconds from here. Tick n carries kEpoch + n * 250, so four ticks make
// a second, 240 a minute and 2400 ten minutes; the loop bounds and expected counts below come from
// that.
constexpr double kEpoch = 1.7e12;
constexpr std::string_view kMe = "76561198000000001";

// Parses each text of one tick with the live codec. A text that does not parse is recorded as a
// failure and left out, so a test goes on with the rest. The tests ask for ticks again and out of
// order, so step has to depend on the tick number and not on earlier calls.
std::vector<LiveMessage> read(const World& world, std::uint64_t tick) {
    std::vector<LiveMessage> out;
    for (const auto& text : world.step(tick)) {
        auto message = parse_live_message(text);
        EXPECT_TRUE(message.has_value()) << "tick " << tick << ": " << text;
        if (message) out.push_back(std::move(*message));
    }
    return out;
}

// Copies out the messages that hold a T, in their order. Because they are copies, the result may
// be used after the list from read is gone, as in the loops over of_kind<Damage>(read(world, n)).
template <class T>
std::vector<T> of_kind(const std::vector<LiveMessage>& messages) {
    std::vector<T> out;
    for (const auto& m : messages)
        if (auto* v = std::get_if<T>(&m)) out.push_back(*v);
    return out;
}

// A tick carries the position either in a full Player or in a short Pos, and the first of either
// is taken. With neither, the failure is recorded and a default Position returned, so the caller's
// own checks still run.
Position my_position(const std::vector<LiveMessage>& messages) {
    for (const auto& m : messages) {
        if (auto* p = std::get_if<Player>(&m)) return p->pos;
        if (auto* p = std::get_if<Pos>(&m)) return p->pos;
    }
    ADD_FAILURE() << "no position of the player";
    return {};
}

class WorldTest : public ::testing::Test {
protected:
    World world{{std::string(kMe), "Người chơi thử"}, kEpoch};
};

TEST_F(WorldTest, EveryMessageOfTwentyMinutesReadsAsTheServiceWouldSendIt) {
    std::size_t count = 0;
    // 4800 ticks of 250 ms are 1200 s, the twenty minutes of the name. read itself checks each
    // text; the total then asks for more than five messages a tick on average, so a nearly empty
    // world does not pass.
    for (std::uint64_t n = 0; n < 4800; ++n) count += read(world, n).size();
    EXPECT_GT(count, 4800u * 5);
}

TEST_F(WorldTest, ThePlayerWalksAtTheGamesRateFacingTheWayAndGetsTheWholeStateNowAndThen) {
    // These are literal tick numbers, while the loop below goes by World::kFullEvery. A change of
    // that constant may need this list changed too.
    for (std::uint64_t n : {0u, 8u, 16u}) {
        auto players = of_kind<Player>(read(world, n));
        ASSERT_EQ(players.size(), 1u) << n;
        EXPECT_EQ(players[0].steamId, kMe);
        EXPECT_EQ(players[0].t, kEpoch + n * 250.0);
        EXPECT_TRUE(players[0].dino.primeObjectives.has_value());
    }
    for (std::uint64_t n = 1; n < 40; ++n) {
        auto messages = read(world, n);
        if (n % World::kFullEvery != 0) {
            ASSERT_EQ(of_kind<Pos>(messages).size(), 1u) << n;
        }
        // Reads the previous tick a second time, so this also counts on step giving the same
        // position for the same tick.
        Position a = my_position(read(world, n - 1));
        Position b = my_position(messages);
        // 12 m/s: 3 m (300 world units) a tick, on the map near the jungle.
        EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), 300, 1) << n;
        // atan2 gives -180 to 180 degrees, while yaw may be written a whole turn away. remainder
        // folds the difference: yaw 270 against heading -90 differs by 360, which becomes 0. The
        // tiny tolerance means yaw must follow the step just taken, from the last position to this
        // one.
        double heading = std::atan2(b.y - a.y, b.x - a.x) * 180 / std::numbers::pi;
        EXPECT_NEAR(std::remainder(b.yaw - heading, 360.0), 0, 1e-6) << n;
        EXPECT_GT(b.nx, 0.45);
        EXPECT_LT(b.nx, 0.56);
    }
}

TEST_F(WorldTest, FriendsPartyAndClanMoveNearbyWithTheirListsSentForNewConnections) {
    auto first = read(world, 0);
    ASSERT_EQ(of_kind<Party>(first).size(), 1u);
    EXPECT_EQ(of_kind<Party>(first)[0].members.size(), 3u);
    EXPECT_EQ(of_kind<Party>(first)[0].route.size(), 2u);
    EXPECT_EQ(of_kind<Clan>(first).size(), 1u);
    EXPECT_EQ(of_kind<Friends>(first).size(), 1u);
    // Tick 3 stands for an ordinary tick: the party list is absent, but the single messages for
    // friends, mates and clanmates still come.
    auto later = read(world, 3);
    EXPECT_TRUE(of_kind<Party>(later).empty());
    Position me = my_position(later);
    // An absent position counts as not near, so a message without one fails the check instead of
    // being skipped.
    auto near = [&](const std::optional<Position>& p) {
        return p && std::hypot(p->nx - me.nx, p->ny - me.ny) < 0.1;
    };
    auto online = of_kind<Friend>(later);
    ASSERT_EQ(online.size(), 2u);
    for (const auto& f : online) EXPECT_TRUE(f.online && near(f.pos)) << f.name;
    auto mates = of_kind<Mate>(later);
    ASSERT_EQ(mates.size(), 2u);
    EXPECT_EQ(std::count_if(mates.begin(), mates.end(), [](const Mate& m) { return m.leader; }), 1);
    for (const auto& m : mates) EXPECT_TRUE(near(m.pos)) << m.name;
    auto clan = of_kind<Clanmate>(later);
    ASSERT_EQ(clan.size(), 1u);
    EXPECT_TRUE(near(clan[0].pos));
    EXPECT_TRUE(clan[0].color.has_value());
}

TEST_F(WorldTest, AiZonesOpenNowAndThenAndCloseAgain) {
    std::set<std::string> open;
    std::size_t announced = 0;
    for (std::uint64_t n = 0; n < 2000; ++n) {
        auto messages = read(world, n);
        for (const auto& o : of_kind<AizoneOpen>(messages)) {
            ++announced;
            EXPECT_EQ(n % World::kZoneEvery, 0u);
            EXPECT_EQ(o.closesAt, kEpoch + (n + World::kZoneOpenTicks) * 250.0);
        }
        auto lists = of_kind<Aizones>(messages);
        // The list checks below, the one for ai-0 included, run only on ticks that carry a zone
        // list.
        if (lists.empty()) continue;
        ASSERT_EQ(lists.size(), 1u);
        open.clear();
        for (const auto& z : lists[0].zones) {
            open.insert(z.id);
            // The two bounds differ on purpose: a zone that closes at this very tick must already
            // be off the list, while one that opens at this tick may be on it.
            EXPECT_GT(z.closesAt, kEpoch + n * 250.0);
            EXPECT_LE(z.openedAt, kEpoch + n * 250.0);
        }
        EXPECT_GE(open.size(), 1u);
        // A zone opens every kZoneEvery ticks and stays for kZoneOpenTicks, so their quotient is
        // the most that can overlap. If zones stayed for three periods, the third period's list
        // would hold those opened at periods 1, 2 and 3.
        EXPECT_LE(open.size(), World::kZoneOpenTicks / World::kZoneEvery);
        // The zone opened at tick 0 closes exactly now, so it must be gone already.
        if (n == World::kZoneOpenTicks) {
            EXPECT_FALSE(open.contains("ai-0"));
        }
    }
    // The + 1 counts the opening at tick 0. The formula fits only while kZoneEvery does not divide
    // 2000: a period of 300 gives 0 to 1800, seven openings, or 6 + 1, but a period of 500 would
    // give four, not five.
    EXPECT_EQ(announced, 2000 / World::kZoneEvery + 1);
}

// Over the game the demo shows a kill every 15 s, a battle from summons to the way back every
// five minutes, a shared card every 90 s, the two listed friend requests and a restart notice.
TEST_F(WorldTest, KillsBattlesCardsRequestsAndARestartComeNowAndThen) {
    std::size_t kills = 0, cards = 0, restarts = 0;
    std::vector<std::string> phases;
    std::vector<std::string> requests;
    std::optional<Battle> ending;
    for (std::uint64_t n = 0; n < 2400; ++n) {
        auto messages = read(world, n);
        kills += of_kind<Kill>(messages).size();
        for (const auto& c : of_kind<Card>(messages)) {
            ++cards;
            EXPECT_EQ(c.expiresAt - c.t, 60000.0);
        }
        // An id that is not a string becomes "?", which fails the final comparison without a null
        // pointer being read.
        for (const auto& r : of_kind<FriendRequest>(messages)) requests.push_back(r.id.if_string() ? *r.id.if_string() : "?");
        for (const auto& s : of_kind<Server>(messages)) {
            if (!s.restart) continue;
            ++restarts;
            EXPECT_EQ(s.restart->at - s.t, 360000.0);
        }
        for (const auto& b : of_kind<Battle>(messages)) {
            // Repeated messages of one phase are folded into one entry, so phases lists the
            // changes only.
            if (phases.empty() || phases.back() != b.phase) phases.push_back(b.phase);
            if (b.phase == "ending" && !ending) ending = b;
            if (b.phase == "fight") {
                ASSERT_EQ(b.teams.size(), 2u);
                EXPECT_LE(b.t, *b.fightAt + 60000.0);
            }
        }
    }
    // 2400 ticks are 600 s, and 600 / 15 gives 40 kills.
    EXPECT_EQ(kills, 40u);
    EXPECT_EQ(cards, 7u);
    EXPECT_EQ(restarts, 1u);
    EXPECT_EQ(requests, (std::vector<std::string>{"fr-101", "fr-102"}));
    const std::vector<std::string> cycle{"summon", "preparing", "mutation", "countdown", "fight", "ending", "idle"};
    // Ten minutes reach past the first battle, so only the first seven phases are compared. This
    // check must come first, because std::equal reads as many entries from phases as cycle has.
    ASSERT_GE(phases.size(), cycle.size());
    EXPECT_TRUE(std::equal(cycle.begin(), cycle.end(), phases.begin()));
    ASSERT_TRUE(ending.has_value());
    EXPECT_EQ(ending->winner, ending->myTeam);  // the first battle is won, so the way back is counted
    EXPECT_TRUE(ending->returnAt.has_value());
}

// The damage numbers have something to show: fights with the game's AI now and then, each hit the
// player's own or one on the player, of every kind the numbers draw apart.
TEST_F(WorldTest, FightsSendHitsDealtAndTakenOfEveryKind) {
    std::set<std::string> ids, kinds;
    std::size_t dealt = 0, taken = 0;
    for (std::uint64_t n = 0; n < 1200; ++n) {
        for (const auto& d : of_kind<Damage>(read(world, n))) {
            // The set spans the whole run, so an id used again in a later fight fails too.
            EXPECT_TRUE(ids.insert(d.id).second) << d.id;
            EXPECT_GT(d.amount, 0) << d.id;
            const bool mine = d.source.steamId == kMe, on_me = d.target.steamId == kMe;
            // Exactly one side must be the player: a hit between two others fails, and so does one
            // by the player on the player.
            EXPECT_NE(mine, on_me) << d.id;
            dealt += mine;
            taken += on_me;
            // The first flag that holds names the kind. A taken hit that is also a crit counts as
            // "crit", so "incoming" needs a plain hit on the player and "normal" a plain one by
            // the player.
            kinds.insert(d.bleed ? "bleed" : d.fracture ? "fracture" : d.bone ? "bone" : d.crit ? "crit" : on_me ? "incoming" : "normal");
        }
    }
    // 1200 ticks are 300 s, or 15 fights, with at least four hits dealt and two taken in each.
    EXPECT_GE(dealt, 4 * 15u);  // a fight every 20 s
    EXPECT_GE(taken, 2 * 15u);
    EXPECT_EQ(kinds, (std::set<std::string>{"normal", "crit", "bone", "fracture", "incoming", "bleed"}));
}

// The notification centre and its toasts have something to show: within ten minutes the three
// kinds of notification come, each with what its kind's detail reads.
TEST_F(WorldTest, NotificationsOfEachKindComeNowAndThen) {
    std::vector<Notify> notes;
    for (std::uint64_t n = 0; n < 2400; ++n) {
        for (auto& note : of_kind<Notify>(read(world, n))) notes.push_back(std::move(note));
    }
    ASSERT_EQ(notes.size(), 4u);
    std::vector<std::string> kinds;
    for (const auto& note : notes) kinds.push_back(note.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"admin", "update", "refund", "admin"}));
    EXPECT_LT(notes[0].t - kEpoch, 60000.0);
    for (const auto& note : notes) {
        EXPECT_FALSE(note.title.empty());
        EXPECT_FALSE(note.body.empty());
    }
    // Both are "admin" notices; a kind that comes round again still needs an id of its own.
    EXPECT_NE(notes[0].id, notes[3].id);
    const auto* at = notes[1].meta.find("at");
    ASSERT_NE(at, nullptr);
    ASSERT_NE(at->if_number(), nullptr);
    // The time in an update notice's meta must lie after the notice itself.
    EXPECT_GT(at->if_number()->to_f64(), notes[1].t);
    for (const char* key : {"species", "sex", "growth", "reason"}) EXPECT_NE(notes[2].meta.find(key), nullptr) << key;
}

TEST_F(WorldTest, RunsTickAfterTickUntilStopped) {
    std::mutex lock;
    std::condition_variable seen;
    std::vector<std::string> sent;
    world.start(
        [&](std::span<const std::string> messages) {
            std::lock_guard g(lock);
            sent.insert(sent.end(), messages.begin(), messages.end());
            seen.notify_all();
        },
        1ms);
    {
        // The callback takes the same lock, so the lock is given up at the end of this block,
        // before stop is called.
        std::unique_lock g(lock);
        ASSERT_TRUE(seen.wait_for(g, 5s, [&] { return sent.size() > 3 * world.step(1).size(); }));
    }
    world.stop();
    // Read without the lock, which counts on no callback running once stop has returned.
    std::size_t after_stop = sent.size();
    auto expected = world.step(0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sent.begin()));
    world.stop();
    EXPECT_EQ(sent.size(), after_stop);
}

}  // namespace
}  // namespace orvane
