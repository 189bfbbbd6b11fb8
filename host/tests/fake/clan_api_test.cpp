// The fake web service's clan world, spoken to over HTTP as the program's proxy would: the
// service's rules hold, and every accepted action changes what later reads see.
#include "clan_api.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/api_caller.hpp"
#include "fake_service.hpp"
#include "web_service.hpp"

namespace orvane {
namespace {

using nlohmann::json;

// Calls the clan endpoints with a signed-in player's token and checks both the status and what a
// fresh read shows afterwards: own() for the player's side, the ledger for the clan's, and the
// wallet object the fixture shares with the service. The fixture is built anew for each test, so a
// test begins with the player leading RNG and holding one invite to DAM. Within a test the calls
// build on each other. A leader has to hand the clan over before leaving, and has to leave before
// founding another clan.
constexpr const char* kToken = "orv_clan-test";

class ClanWorldTest : public ::testing::Test {
protected:
    // Declaration order matters here: the accounts and the clan endpoints are built on this
    // service, so it is constructed first and destroyed last.
    fake::FakeService service;
    fake::WebService accounts{service};
    // Shared with the clan endpoints, so a test can compare the balance directly with what a
    // deposit or a founding took.
    std::shared_ptr<fake::Wallet> wallet = std::make_shared<fake::Wallet>(fake::kDemoWalletCoins);
    // The clock stands still, so nothing in these tests depends on time passing.
    fake::ClanApi clans{service, accounts, wallet, [] { return std::int64_t{1'700'000'000'000}; }};
    testing::ApiCaller call{service.base_url(), kToken};

    void SetUp() override { accounts.add_session(kToken); }
    json own() { return call("GET", "/api/me/clan").body; }
};

TEST_F(ClanWorldTest, StartsWithThePlayerLeadingAClanAndInvitedToAnother) {
    // The last argument leaves the token out, and the service answers 401 instead of showing a
    // clan.
    EXPECT_EQ(call("GET", "/api/me/clan", nullptr, false).status, 401);
    json me = own();
    EXPECT_EQ(me["role"], "leader");
    EXPECT_EQ(me["clan"]["tag"], "RNG");
    EXPECT_EQ(me["requests"].size(), 1u);
    ASSERT_EQ(me["invites"].size(), 1u);
    EXPECT_EQ(me["invites"][0]["clan"]["tag"], "DAM");
    // The path takes the tag in lower case although the clan reports it as RNG.
    json ledger = call("GET", "/api/clans/rng/ledger?page=1").body;
    EXPECT_EQ(ledger["pages"], 2);
    EXPECT_EQ(ledger["rows"][0]["amount"], 5000);  // newest first
}

TEST_F(ClanWorldTest, ALeaderLeavesOnlyAfterHandingTheClanOver) {
    EXPECT_EQ(call("POST", "/api/clans/rng/leave").status, 409);
    // Handing over makes the player a plain member, which is what lets the second leave succeed
    // where the first got 409.
    EXPECT_EQ(call("POST", "/api/clans/rng/transfer", {{"steamId", "76561198000000102"}}).status, 200);
    EXPECT_EQ(own()["role"], "member");
    // A plain member may no longer manage the clan.
    EXPECT_EQ(call("POST", "/api/clans/rng/role", {{"steamId", "76561198000000103"}, {"role", "vice"}}).status, 403);
    EXPECT_EQ(call("POST", "/api/clans/rng/leave").status, 200);
    EXPECT_TRUE(own()["clan"].is_null());
    // The invitation takes the player into the other clan.
    std::string invite = own()["invites"][0]["id"];
    // Accepting sets the clan and uses the invite up: the list is empty afterwards.
    EXPECT_EQ(call("POST", "/api/clan-invites/" + invite + "/accept").status, 200);
    EXPECT_EQ(own()["clan"]["tag"], "DAM");
    EXPECT_TRUE(own()["invites"].empty());
}

TEST_F(ClanWorldTest, KeepsAtMostTwoVices) {
    // One vice is already there at the start, player 102, so promoting 103 fills the second place
    // and 104 is one too many.
    EXPECT_EQ(call("POST", "/api/clans/rng/role", {{"steamId", "76561198000000103"}, {"role", "vice"}}).status, 200);
    auto third = call("POST", "/api/clans/rng/role", {{"steamId", "76561198000000104"}, {"role", "vice"}});
    EXPECT_EQ(third.status, 409);
    EXPECT_EQ(third.body["error"], "Clan đã đủ 2 phó.");
    // Making 102 a member again frees a place, and the same request for 104 that got 409 now
    // passes.
    EXPECT_EQ(call("POST", "/api/clans/rng/role", {{"steamId", "76561198000000102"}, {"role", "member"}}).status, 200);
    EXPECT_EQ(call("POST", "/api/clans/rng/role", {{"steamId", "76561198000000104"}, {"role", "vice"}}).status, 200);
}

TEST_F(ClanWorldTest, MovesCoinsBetweenWalletFundAndCapacity) {
    // More than the wallet holds, so 402. The refusal takes nothing: after the next deposit the
    // balance is down by exactly 3,500.
    EXPECT_EQ(call("POST", "/api/clans/rng/deposit", {{"amount", 50'000}}).status, 402);
    EXPECT_EQ(call("POST", "/api/clans/rng/deposit", {{"amount", 3'500}}).status, 200);
    EXPECT_EQ(wallet->balance(), fake::kDemoWalletCoins - 3'500);
    // The upgrade is paid from the clan's fund, not the player's wallet: 36,500 at the start plus
    // the 3,500 deposited makes 40,000, and 30,000 for the upgrade leaves 10,000.
    EXPECT_EQ(call("POST", "/api/clans/rng/upgrade").status, 200);
    json clan = own()["clan"];
    EXPECT_EQ(clan["capacity"], 15);
    EXPECT_EQ(clan["fund"], 36'500 + 3'500 - 30'000);
    // Newest first, so the upgrade comes before the deposit. Money leaving the fund is a negative
    // amount.
    json rows = call("GET", "/api/clans/rng/ledger?page=1").body["rows"];
    EXPECT_EQ(rows[0]["kind"], "upgrade");
    EXPECT_EQ(rows[0]["amount"], -30'000);
    EXPECT_EQ(rows[1]["amount"], 3'500);
}

TEST_F(ClanWorldTest, FoundsAClanFromTheWalletAndFindsItByAnEncodedQuery) {
    // The player has to be without a clan before founding one.
    ASSERT_EQ(call("POST", "/api/clans/rng/transfer", {{"steamId", "76561198000000102"}}).status, 200);
    ASSERT_EQ(call("POST", "/api/clans/rng/leave").status, 200);
    // This refusal and the next cost nothing: the balance checked below is short by one fee of
    // 20,000 only.
    EXPECT_EQ(call("POST", "/api/clans", {{"name", "ab"}, {"tag", "AB"}}).status, 400);
    EXPECT_EQ(call("POST", "/api/clans", {{"name", "Trùng"}, {"tag", "RNG"}}).status, 409);
    // The spaces at both ends, the brackets and the exclamation mark are there for the search
    // below, which must match them once decoded.
    auto made = call("POST", "/api/clans", {{"name", " (Rừng) Xanh! "}, {"tag", "RX1"}});
    ASSERT_EQ(made.status, 200);
    EXPECT_EQ(wallet->balance(), fake::kDemoWalletCoins - 20'000);
    EXPECT_EQ(own()["role"], "leader");
    std::string id = made.body["id"];
    EXPECT_EQ(call("GET", "/api/clans/" + id + "/ledger?page=1").body["rows"][0]["kind"], "found");
    // The query decodes to "(Rừng) Xanh!": %28 and %29 are the brackets, %E1%BB%AB is the UTF-8
    // form of ừ, %20 the space and %21 the exclamation mark. Without decoding, the new clan would
    // not be found.
    json found = call("GET", "/api/clans?q=%28R%E1%BB%ABng%29%20Xanh%21&page=1").body;
    ASSERT_EQ(found["clans"].size(), 1u);
    EXPECT_EQ(found["clans"][0]["id"], id);
    // Asking to join while in a clan is refused.
    EXPECT_EQ(call("POST", "/api/clans/dam/join").status, 409);
}

TEST_F(ClanWorldTest, StoresTheAccountSettingsAsSent) {
    // A nested object shows that the settings come back whole, not just their top-level values.
    json settings = {{"hideLeaderboard", true}, {"notify", {{"battle", false}}}};
    EXPECT_EQ(call("PUT", "/api/me/settings", settings).status, 200);
    EXPECT_EQ(call("GET", "/api/me/settings").body["settings"], settings);
    // Settings must be a JSON object. The array gets 400, and the read after it still finds the
    // earlier settings.
    EXPECT_EQ(call("PUT", "/api/me/settings", json::array()).status, 400);
    EXPECT_EQ(call("GET", "/api/me/settings").body["settings"], settings);
}

}  // namespace
}  // namespace orvane
