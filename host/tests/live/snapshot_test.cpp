// Which live message may replace an older one that has not reached a page yet: only where the
// pages' state after the newer one is the same whether or not the older one came first.
#include "live/snapshot.hpp"

#include <gtest/gtest.h>

#include "live/message_codec.hpp"

namespace orvane {
namespace {

const std::string kPlayer =
    R"({"type":"player","t":1,"steamId":"s","name":"n","online":true,)"
    R"("dino":{"class":"c","growth":1,"elder":false,"prime":false,"sex":"M"},"pos":{"x":0,"y":0,"z":0,"yaw":0},)"
    R"("vitals":{"health":[1,2],"stamina":[1,2],"hunger":[1,2],"thirst":[1,2],"bone":[1,2]},)"
    R"("injury":{"fractured":false,"bleeding":0}})";
const std::string kOffline =
    R"({"type":"player","t":2,"steamId":"s","name":"n","online":false,)"
    R"("dino":{"class":"c","growth":1,"elder":false,"prime":false,"sex":"M"},"pos":{"x":0,"y":0,"z":0,"yaw":0},)"
    R"("vitals":{"health":[1,2],"stamina":[1,2],"hunger":[1,2],"thirst":[1,2],"bone":[1,2]},)"
    R"("injury":{"fractured":false,"bleeding":0}})";

// A "pos" of `steam` at `x`, with `extra` members after the required ones.
std::string pos(std::string_view steam, int x, std::string_view extra = "") {
    return R"({"type":"pos","t":2,"steamId":")" + std::string(steam) + R"(","pos":{"x":)" + std::to_string(x) +
           R"(,"y":1,"z":0,"yaw":0},"health":[1,2],"stamina":[3,4],"injury":{"fractured":false,"bleeding":0})" +
           std::string(extra) + "}";
}

std::string kill(std::string_view id) {
    return R"({"type":"kill","id":")" + std::string(id) + R"(","t":8,"cause":"fall","victim":{"kind":"ai"}})";
}

std::string key_of(const std::string& text) {
    auto message = parse_live_message(text);
    EXPECT_TRUE(message) << text;
    return message ? live_snapshot_key(*message) : "(unreadable)";
}

TEST(LiveSnapshots, ANewerCopyReplacesOnlyWhatItFullyStates) {
    const struct {
        std::string name;
        std::string older;
        std::string newer;
        bool replaces;
    } cases[] = {
        {"pos of the same player", pos("a", 1), pos("a", 2), true},
        {"pos of another player", pos("a", 1), pos("b", 2), false},
        {"pos with the same optional values", pos("a", 1, R"(,"bone":[1,2],"boneZone":"legs")"),
         pos("a", 2, R"(,"bone":[2,2],"boneZone":"head")"), true},
        // The pages keep the bone value when a later pos leaves it out.
        {"pos that leaves out the older one's bone", pos("a", 1, R"(,"bone":[1,2])"), pos("a", 2), false},
        {"pos that leaves out the older one's oxygen", pos("a", 1, R"(,"oxygen":[1,2])"), pos("a", 2), false},
        {"pos that adds blood", pos("a", 1), pos("a", 2, R"(,"blood":[1,2])"), false},
        {"player after player", kPlayer, kOffline, true},
        {"player and pos", kPlayer, pos("s", 1), false},
        {"friend of the same id", R"({"type":"friend","t":3,"steamId":"f","name":"A","online":false})",
         R"({"type":"friend","t":4,"steamId":"f","name":"A","online":true})", true},
        {"friend of another id", R"({"type":"friend","t":3,"steamId":"f","name":"A","online":false})",
         R"({"type":"friend","t":4,"steamId":"g","name":"B","online":true})", false},
        {"friend and mate of one id", R"({"type":"friend","t":3,"steamId":"f","name":"A","online":false})",
         R"({"type":"mate","t":4,"steamId":"f","name":"A","online":true})", false},
        {"server after server", R"({"type":"server","t":1,"name":"A","online":3,"maxPlayers":9,"map":"m","reachable":true})",
         R"({"type":"server","t":2,"name":"A","online":4,"maxPlayers":9,"map":"m","reachable":true})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string older = key_of(c.older);
        std::string newer = key_of(c.newer);
        EXPECT_FALSE(older.empty());
        EXPECT_EQ(older == newer, c.replaces);
    }
}

// Events that the pages count, list or show one by one are never replaced.
TEST(LiveSnapshots, EventsAreNeverSnapshots) {
    const std::string events[] = {
        kill("k1"),
        R"({"type":"notify","id":9,"kind":"admin","title":"x"})",
        R"({"type":"notify-revoke","t":1,"id":3})",
        R"({"type":"card","t":5,"shareId":"sh","expiresAt":65,"from":{"name":"A"},"card":{}})",
    };
    for (const auto& text : events) EXPECT_EQ(key_of(text), "") << text;
}

// Messages that only add to a bounded list on the pages are thinned to the newest of their own
// list; everything else is not a list entry.
TEST(LiveLists, OnlyListEntriesHaveAList) {
    const struct {
        std::string text;
        std::string list;
    } cases[] = {
        {kill("k1"), "kill"},
        {R"({"type":"damage","id":"d","t":1,"source":{"kind":"ai"},"target":{"kind":"ai"},"amount":3,"fracture":false})",
         "damage"},
        {R"({"type":"notify","id":9,"kind":"admin","title":"x"})", "notify"},
        {R"({"type":"card","t":5,"shareId":"sh","expiresAt":65,"from":{"name":"A"},"card":{}})", "card"},
        {R"({"type":"notify-revoke","t":1,"id":3})", ""},
        {pos("a", 1), ""},
        {kPlayer, ""},
        {R"({"type":"friend","t":3,"steamId":"f","name":"A","online":false})", ""},
    };
    for (const auto& c : cases) {
        auto message = parse_live_message(c.text);
        ASSERT_TRUE(message) << c.text;
        EXPECT_EQ(live_list_key(*message), c.list) << c.text;
    }
}

// Whole states that still reach a page one by one (the page folds each into what it has) are kept
// for a page that loads again, each under its own key; nothing else is a state.
TEST(LiveStates, OnlyWholeStatesThePagesFoldInHaveAStateKey) {
    const struct {
        std::string text;
        std::string state;
    } cases[] = {
        {R"({"type":"friends","ids":["a","b"]})", "friends"},
        {R"({"type":"clan","id":7,"tag":"T","ids":["a"]})", "clan"},
        {R"({"type":"clan","id":null})", "clan"},
        {R"({"type":"party","t":1,"id":3,"leader":"a","members":["a"],"route":[]})", "party"},
        {R"({"type":"battle","t":1,"phase":"idle"})", "battle"},
        {kill("k1"), ""},
        {pos("a", 1), ""},
        {kPlayer, ""},
        {R"({"type":"friend","t":3,"steamId":"f","name":"A","online":false})", ""},
        {R"({"type":"notify-revoke","t":1,"id":3})", ""},
    };
    for (const auto& c : cases) {
        auto message = parse_live_message(c.text);
        ASSERT_TRUE(message) << c.text;
        EXPECT_EQ(live_state_key(*message), c.state) << c.text;
        if (!c.state.empty()) {
            EXPECT_EQ(live_snapshot_key(*message), "") << "a state is never replaced on its way: " << c.text;
            EXPECT_EQ(live_list_key(*message), "") << c.text;
        }
    }
}

}  // namespace
}  // namespace orvane
