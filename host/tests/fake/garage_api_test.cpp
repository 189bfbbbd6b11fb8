// The fake web service's garage and saved skins, spoken to over HTTP as the program's proxy
// would: commands move on the service's clock, and every accepted action changes later reads.
#include "garage_api.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "support/api_caller.hpp"
#include "fake_service.hpp"
#include "web_service.hpp"

namespace orvane {
namespace {

using nlohmann::json;

// Sends garage, player and skin requests to the service while the test moves its clock by hand, so
// waits, runs and cooldowns pass without sleeping. A store or retrieve is answered at once with
// 202, and its progress shows in later reads of state() as the clock advances. It waits 10 s,
// during which it can be cancelled, then runs 3 s and ends, 13 s after the request. Tests that
// need no dino in play slay the current one first.
constexpr const char* kToken = "orv_garage-test";
// Expected times are written as offsets from this start, as in kStart + 10000 for the moment a
// command begins to run.
constexpr std::int64_t kStart = 1'700'000'000'000;

// Gives all seven colours a skin carries. Only the body varies, so a refusal or a change of letter
// case can be traced to that one value.
json colours(const char* body) {
    return {{"markings", "#111111"}, {"body", body},      {"flank", "#333333"},      {"underbelly", "#444444"},
            {"detail", "#555555"},   {"eyes", "#666666"}, {"maleDisplay", "#777777"}};
}

class GarageWorldTest : public ::testing::Test {
protected:
    // Atomic because the service may read the time on its own threads while the test advances it.
    // It is declared before the garage, whose clock function reads it, and so outlives it.
    std::atomic<std::int64_t> clock{kStart};
    fake::FakeService service;
    fake::WebService accounts{service};
    // Times in milliseconds. A command asked for at 0 waits until 10000, runs until 13000 and is
    // then done; the cooldown counts from its end.
    fake::GarageApi garage{service, accounts, [this] { return clock.load(); }, {.wait_ms = 10000, .run_ms = 3000, .cooldown_ms = 15000}};
    testing::ApiCaller call{service.base_url(), kToken};

    void SetUp() override { accounts.add_session(kToken); }
    json state() { return call("GET", "/api/garage").body; }
    void advance(std::int64_t ms) { clock += ms; }
};

TEST_F(GarageWorldTest, ServesTheDemoGarageToASignedInPlayerOnly) {
    EXPECT_EQ(call("GET", "/api/garage", nullptr, false).status, 401);
    EXPECT_EQ(call("GET", "/api/skins", nullptr, false).status, 401);
    json g = state();
    EXPECT_EQ(g["now"], kStart);
    EXPECT_EQ(g["limit"], 4);
    // Three slots of a limit of four leave just one free, which the store test fills.
    EXPECT_EQ(g["slots"].size(), 3u);
    EXPECT_EQ(g["current"]["dino"]["class"], "Tenontosaurus");
    EXPECT_TRUE(g["command"].is_null());
    EXPECT_EQ(call("GET", "/api/skins").body["skins"].size(), 3u);
    // The species in the query narrows the three saved skins to one.
    EXPECT_EQ(call("GET", "/api/skins?species=Triceratops").body["skins"].size(), 1u);
}

TEST_F(GarageWorldTest, AStoreWaitsRunsAndEndsWithTheDinoStoredAndACooldown) {
    // 202 means the command was accepted, not finished: the dino stays in play until the command
    // is done.
    EXPECT_EQ(call("POST", "/api/garage/store").status, 202);
    json g = state();
    EXPECT_EQ(g["command"]["status"], "pending");
    EXPECT_EQ(g["command"]["phase"], "waiting");
    EXPECT_EQ(g["command"]["executeAt"], kStart + 10000);
    std::string id = g["command"]["slotId"];
    // The slot appears at the end of the list as soon as the store is accepted, and its id is the
    // one the command names.
    EXPECT_EQ(g["slots"].back()["status"], "storing");
    // A second command waits for the first.
    EXPECT_EQ(call("POST", "/api/garage/store").status, 409);
    // Lands exactly on executeAt, which already counts as running, so the cancel below comes too
    // late and gets 409.
    advance(10000);
    EXPECT_EQ(state()["command"]["phase"], "running");
    EXPECT_EQ(call("POST", "/api/garage/cancel").status, 409);
    // Now 13 s after the request, the exact end of the run. The refused cancel did not disturb it.
    advance(3000);
    g = state();
    EXPECT_EQ(g["command"]["status"], "done");
    EXPECT_TRUE(g["current"].is_null());
    EXPECT_EQ(g["slots"].back()["id"], id);
    EXPECT_EQ(g["slots"].back()["species"], "Tenontosaurus");
    EXPECT_EQ(g["slots"].back()["status"], "stored");
    // The command ended at 13000 and the cooldown adds 15000, so retrieving opens again at kStart
    // + 28000.
    EXPECT_EQ(g["cooldown"]["retrieveUntil"], kStart + 13000 + 15000);
    EXPECT_EQ(call("POST", "/api/garage/retrieve/g-1", {{"swap", false}}).body["error"], "Chưa hết thời gian chờ.");
    // Reaches retrieveUntil exactly, and the retrieve is accepted at that very moment.
    advance(15000);
    // The new slot has its own routes; retrieving it brings the dino back into the game.
    EXPECT_EQ(call("POST", "/api/garage/retrieve/" + id, {{"swap", false}}).status, 202);
    // Jumps over the wait and the run in one step; the next read still finds the command
    // completed.
    advance(13000);
    g = state();
    EXPECT_EQ(g["current"]["dino"]["class"], "Tenontosaurus");
    // The retrieved slot is gone from the list, so the four slots are three again.
    EXPECT_EQ(g["slots"].size(), 3u);
}

TEST_F(GarageWorldTest, ARetrieveWithADinoInPlayNeedsASwapAndStoresThePlayedOne) {
    // The Tenontosaurus is in play, and without a swap the retrieve is refused, so it is not
    // replaced unasked.
    auto refused = call("POST", "/api/garage/retrieve/g-1", {{"swap", false}});
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.body["error"], "Đang có khủng long trong game.");
    EXPECT_EQ(call("POST", "/api/garage/retrieve/g-3", {{"swap", true}}).status, 409);  // a failed slot
    EXPECT_EQ(call("POST", "/api/garage/retrieve/g-1", {{"swap", true}}).status, 202);
    advance(13000);
    json g = state();
    EXPECT_EQ(g["current"]["dino"]["class"], "Triceratops");
    // The retrieved Triceratops leaves its slot, the others keep their order, and the dino that
    // was in play goes to the end.
    std::vector<std::string> species;
    for (const auto& s : g["slots"]) species.push_back(s["species"]);
    EXPECT_EQ(species, (std::vector<std::string>{"Stegosaurus", "Pachycephalosaurus", "Tenontosaurus"}));
}

TEST_F(GarageWorldTest, ACancelledRetrievePutsTheSlotBack) {
    // With no dino in play the retrieve needs no swap.
    ASSERT_EQ(call("POST", "/api/player/slay").status, 200);
    ASSERT_EQ(call("POST", "/api/garage/retrieve/g-2", {{"swap", false}}).status, 202);
    EXPECT_EQ(state()["slots"][1]["status"], "retrieving");
    // A slot that a command is working on cannot be deleted.
    EXPECT_EQ(call("DELETE", "/api/garage/g-2").status, 409);
    // The clock has not moved since the request, so the command is still waiting and can be
    // cancelled.
    EXPECT_EQ(call("POST", "/api/garage/cancel").status, 200);
    json g = state();
    // A cancelled command counts as failed; the phase is what tells it from other failures.
    EXPECT_EQ(g["command"]["status"], "failed");
    EXPECT_EQ(g["command"]["phase"], "cancelled");
    EXPECT_EQ(g["slots"][1]["status"], "stored");
    EXPECT_TRUE(g["current"].is_null());
}

TEST_F(GarageWorldTest, RenamesAndDeletesStoredDinos) {
    EXPECT_EQ(call("PATCH", "/api/garage/g-2", {{"name", "Gai Lưng"}}).status, 200);
    EXPECT_EQ(call("PATCH", "/api/garage/g-2", {{"name", std::string(25, 'x')}}).status, 400);
    // This name has exactly 24 characters but more than 24 bytes in UTF-8, so the limit counts
    // characters. The 25 letters above are one too many.
    EXPECT_EQ(call("PATCH", "/api/garage/g-2", {{"name", "Hai mươi bốn ký tự ở đây"}}).status, 200);
    EXPECT_EQ(state()["slots"][1]["name"], "Hai mươi bốn ký tự ở đây");
    // A failed slot cannot be retrieved, but it can be deleted. Deleting it again finds nothing.
    EXPECT_EQ(call("DELETE", "/api/garage/g-3").status, 200);
    EXPECT_EQ(call("DELETE", "/api/garage/g-3").status, 404);
    EXPECT_EQ(state()["slots"].size(), 2u);
}

TEST_F(GarageWorldTest, PlayerActionsNeedADinoInPlayAndUnstuckIsRateLimited) {
    EXPECT_EQ(call("POST", "/api/player/unstuck").status, 200);
    // The clock stands still between the two calls, so the second gets 429; 30 s later the action
    // is allowed again.
    EXPECT_EQ(call("POST", "/api/player/unstuck").status, 429);
    advance(30000);
    EXPECT_EQ(call("POST", "/api/player/unstuck").status, 200);
    EXPECT_EQ(call("POST", "/api/player/skin", {{"colors", colours("#AABBCC")}, {"pattern", 2}}).status, 200);
    // Colours are kept in lower case, whatever case they were sent in.
    EXPECT_EQ(state()["current"]["dino"]["skin"]["body"], "#aabbcc");
    // The short three-digit form is refused: a colour needs six digits.
    EXPECT_EQ(call("POST", "/api/player/skin", {{"colors", colours("#abc")}, {"pattern", 2}}).status, 400);
    EXPECT_EQ(call("POST", "/api/player/skin", {{"colors", colours("#abcdef")}, {"pattern", 5}}).status, 400);
    // Once the dino is gone, slaying and storing both get 409, as neither has anything to act on.
    EXPECT_EQ(call("POST", "/api/player/slay").status, 200);
    EXPECT_TRUE(state()["current"].is_null());
    EXPECT_EQ(call("POST", "/api/player/slay").status, 409);
    EXPECT_EQ(call("POST", "/api/garage/store").status, 409);
}

TEST_F(GarageWorldTest, SavedSkinsAreCreatedUpdatedAndDeleted) {
    json draft = {{"species", "Tenontosaurus"}, {"colors", colours("#ABCDEF")}, {"sex", "F"}, {"pattern", 3}, {"name", "Bình minh"}};
    auto made = call("POST", "/api/skins", draft);
    ASSERT_EQ(made.status, 201);
    std::string id = made.body["skin"]["id"];
    EXPECT_EQ(made.body["skin"]["colors"]["body"], "#abcdef");
    EXPECT_EQ(call("GET", "/api/skins").body["skins"][0]["id"], id);  // newest first

    // The change carries no species, and the saved skin keeps the one it was created with.
    json change = {{"colors", colours("#000000")}, {"sex", "M"}, {"pattern", 0}, {"name", "Đêm"}};
    auto updated = call("PATCH", "/api/skins/" + id, change);
    EXPECT_EQ(updated.status, 200);
    EXPECT_EQ(updated.body["skin"]["name"], "Đêm");
    EXPECT_EQ(updated.body["skin"]["species"], "Tenontosaurus");

    struct Bad {
        const char* key;
        json value;
    };
    // Each case spoils one field of an otherwise accepted change, so the 400 can only come from
    // that field. The name is 41 letters long and the colour has five digits.
    for (const auto& bad : {Bad{"sex", "X"}, Bad{"pattern", 5}, Bad{"name", std::string(41, 'n')}, Bad{"colors", colours("#12345")}}) {
        json body = change;
        body[bad.key] = bad.value;
        EXPECT_EQ(call("PATCH", "/api/skins/" + id, body).status, 400) << bad.key;
    }
    // None of the refused changes left a trace: the name is still the one from the accepted
    // update.
    EXPECT_EQ(call("GET", "/api/skins").body["skins"][0]["name"], "Đêm");
    EXPECT_EQ(call("DELETE", "/api/skins/" + id).status, 200);
    EXPECT_EQ(call("DELETE", "/api/skins/" + id).status, 404);
    EXPECT_EQ(call("GET", "/api/skins").body["skins"].size(), 3u);
}

}  // namespace
}  // namespace orvane
