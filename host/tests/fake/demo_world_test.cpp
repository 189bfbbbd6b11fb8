// The demo world a newcomer meets holds together as one service: one wallet for quests and clans,
// one level for the player on every page, a friend request accepted shows where friends are
// announced and stays on the live world's friend list, the player's own clan row plays the live
// world's dino, and an invite by a listed friend's name finds them. The live world's kill feed
// and fights make sense too.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "clan_api.hpp"
#include "overlay_demo.hpp"
#include "fake_service.hpp"
#include "social_api.hpp"
#include "support/api_caller.hpp"
#include "web_service.hpp"
#include "world.hpp"

namespace orvane {
namespace {

using nlohmann::json;

constexpr const char* kToken = "orv_demo-world-test";

class DemoWorldTest : public ::testing::Test {
protected:
    fake::FakeService service;
    fake::WebService accounts{service};
    std::shared_ptr<fake::Wallet> wallet = std::make_shared<fake::Wallet>(fake::kDemoWalletCoins);
    std::shared_ptr<fake::PlayerLevel> level = std::make_shared<fake::PlayerLevel>(fake::kDemoPlayerLevel);
    fake::SocialApi social{service, accounts, wallet, [] { return std::int64_t{1'700'000'000'000}; }, level};
    fake::ClanApi clans{service, accounts, wallet, [] { return std::int64_t{1'700'000'000'000}; }, level};
    testing::ApiCaller call{service.base_url(), kToken};

    void SetUp() override { accounts.add_session(kToken); }
    std::int64_t quest_balance() { return call("GET", "/api/economy/quests").body["balance"].get<std::int64_t>(); }
    void leave_own_clan() {
        ASSERT_EQ(call("POST", "/api/clans/rng/transfer", {{"steamId", "76561198000000102"}}).status, 200);
        ASSERT_EQ(call("POST", "/api/clans/rng/leave").status, 200);
    }
};

TEST_F(DemoWorldTest, QuestsAndClansShareOneWallet) {
    EXPECT_EQ(quest_balance(), fake::kDemoWalletCoins);
    ASSERT_EQ(call("POST", "/api/economy/quests", {{"questId", "q-hunt"}}).status, 200);
    EXPECT_EQ(wallet->balance(), fake::kDemoWalletCoins + 250);
    leave_own_clan();
    ASSERT_EQ(call("POST", "/api/clans", {{"name", "Rừng Xanh"}, {"tag", "RX"}}).status, 200);
    // The quests page shows what founding took.
    EXPECT_EQ(quest_balance(), fake::kDemoWalletCoins + 250 - 20'000);
}

TEST_F(DemoWorldTest, FoundingTakesTheFeeOnlyWhenTheWalletHoldsIt) {
    leave_own_clan();
    ASSERT_TRUE(wallet->spend(fake::kDemoWalletCoins - 1'500));
    auto refused = call("POST", "/api/clans", {{"name", "Rừng Xanh"}, {"tag", "RX"}});
    EXPECT_EQ(refused.status, 402);
    EXPECT_EQ(quest_balance(), 1'500);
    EXPECT_TRUE(call("GET", "/api/me/clan").body["clan"].is_null());
}

TEST_F(DemoWorldTest, AnAcceptedFriendIsAnnouncedAndListed) {
    std::mutex lock;
    std::vector<std::string> announced;
    social.on_new_friend([&](std::vector<std::string> messages) {
        std::lock_guard g(lock);
        announced.insert(announced.end(), messages.begin(), messages.end());
    });
    ASSERT_EQ(call("POST", "/api/friends/fr-101/accept").status, 200);
    std::lock_guard g(lock);
    ASSERT_EQ(announced.size(), 1u);
    json message = json::parse(announced[0]);
    EXPECT_EQ(message["type"], "friend");
    EXPECT_EQ(message["name"], "Minh Châu");
    bool listed = false;
    json friends = call("GET", "/api/friends").body["friends"];
    for (const auto& f : friends) listed = listed || f["name"] == "Minh Châu";
    EXPECT_TRUE(listed);
    auto again = call("POST", "/api/friends/fr-101/accept");
    EXPECT_EQ(again.status, 404);
    EXPECT_EQ(announced.size(), 1u);
}

TEST_F(DemoWorldTest, ThePlayerHasOneLevelOnTheQuestsPageAndInTheClanList) {
    auto own_row_level = [&] {
        json clan = call("GET", "/api/me/clan").body["clan"];
        for (const auto& m : clan["members"]) {
            if (m["steamId"] == "76561198000000001") return m["level"].get<int>();
        }
        ADD_FAILURE() << "no row of the player";
        return -1;
    };
    EXPECT_EQ(call("GET", "/api/me/level").body["level"], fake::kDemoPlayerLevel.level);
    EXPECT_EQ(own_row_level(), fake::kDemoPlayerLevel.level);
    // A claim pays experience into the level; enough of it raises the level, and the clan list
    // follows.
    ASSERT_EQ(call("POST", "/api/economy/quests", {{"questId", "q-pack"}}).status, 200);
    EXPECT_EQ(call("GET", "/api/me/level").body["into"], fake::kDemoPlayerLevel.into + 120);
    level->gain(fake::kDemoPlayerLevel.need());
    EXPECT_EQ(call("GET", "/api/me/level").body["level"], fake::kDemoPlayerLevel.level + 1);
    EXPECT_EQ(own_row_level(), fake::kDemoPlayerLevel.level + 1);
}

// The live world sends the whole friend list now and then, and the pages forget every friend it
// leaves out: a friend accepted through the friends endpoint is on it from then on.
TEST_F(DemoWorldTest, AnAcceptedFriendStaysOnTheLiveWorldsFriendList) {
    fake::World world({"76561198000000001", "Người chơi thử"}, 1.7e12, [this] { return social.friend_ids(); });
    auto listed = [&] {
        for (const auto& text : world.step(0)) {
            json m = json::parse(text);
            if (m["type"] == "friends") return m["ids"].get<std::vector<std::string>>();
        }
        ADD_FAILURE() << "no friend list at tick 0";
        return std::vector<std::string>{};
    };
    std::vector<std::string> before = listed();
    json friends = call("GET", "/api/friends").body["friends"];
    ASSERT_FALSE(friends.empty());
    for (const auto& f : friends) {
        EXPECT_NE(std::find(before.begin(), before.end(), f["steamId"].get<std::string>()), before.end()) << f.dump();
    }
    ASSERT_EQ(std::count(before.begin(), before.end(), "76561198000000021"), 0);
    ASSERT_EQ(call("POST", "/api/friends/fr-101/accept").status, 200);
    std::vector<std::string> after = listed();
    EXPECT_EQ(std::count(after.begin(), after.end(), "76561198000000021"), 1);
    EXPECT_EQ(after.size(), before.size() + 1) << "no id twice, none lost";
}

TEST_F(DemoWorldTest, TheOwnClanRowPlaysTheLiveDinoAndAListedFriendCanBeInvited) {
    json clan = call("GET", "/api/me/clan").body["clan"];
    bool own = false;
    for (const auto& m : clan["members"]) {
        if (m["role"] != "leader") continue;
        own = true;
        EXPECT_EQ(m["class"], "Tenontosaurus");
        EXPECT_DOUBLE_EQ(m["growth"].get<double>(), 0.62);
    }
    EXPECT_TRUE(own);
    // Friends are listed by name in the launcher; the name finds them, whatever its letter case.
    EXPECT_EQ(call("POST", "/api/clans/rng/invite", {{"code", "lan anh"}}).status, 200);
    EXPECT_EQ(call("POST", "/api/clans/rng/invite", {{"code", "Quốc Bảo"}}).status, 200);
    EXPECT_EQ(call("POST", "/api/clans/rng/invite", {{"code", "Không Ai"}}).status, 404);
}

// The kill history of the home page and the kills the live world sends: a player's killer is
// another player.
TEST(DemoKills, NobodyKillsThemselves) {
    std::vector<std::string> kills = fake::demo_kills(1'700'000'000'000);
    fake::World world({"76561198000000001", "Người chơi thử"}, 1.7e12);
    for (std::uint64_t n = 0; n < 4 * fake::kDemoKillEvery * 20; ++n) {
        for (auto& text : world.step(n)) {
            if (text.find(R"("type":"kill")") != std::string::npos) kills.push_back(std::move(text));
        }
    }
    std::size_t by_players = 0;
    for (const auto& text : kills) {
        json kill = json::parse(text);
        if (kill["cause"] != "player") continue;
        ++by_players;
        EXPECT_NE(kill["killer"]["name"], kill["victim"]["name"]) << text;
    }
    EXPECT_GT(by_players, 40u);
}

}  // namespace
}  // namespace orvane
