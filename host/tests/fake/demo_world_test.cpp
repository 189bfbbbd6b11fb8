// The demo world a newcomer meets holds together as one service: one wallet for quests and clans,
// a friend request accepted shows where friends are announced, the player's own clan row plays
// the live world's dino, and an invite by a listed friend's name finds them.
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "clan_api.hpp"
#include "fake_service.hpp"
#include "social_api.hpp"
#include "support/api_caller.hpp"
#include "web_service.hpp"

namespace orvane {
namespace {

using nlohmann::json;

constexpr const char* kToken = "orv_demo-world-test";

class DemoWorldTest : public ::testing::Test {
protected:
    fake::FakeService service;
    fake::WebService accounts{service};
    std::shared_ptr<fake::Wallet> wallet = std::make_shared<fake::Wallet>(fake::kDemoWalletCoins);
    fake::SocialApi social{service, accounts, wallet, [] { return std::int64_t{1'700'000'000'000}; }};
    fake::ClanApi clans{service, accounts, wallet, [] { return std::int64_t{1'700'000'000'000}; }};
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

}  // namespace
}  // namespace orvane
