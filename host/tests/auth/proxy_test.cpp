/*
 * Checks the request proxy behind the garage command, first as a plain decision on text and then
 * over HTTP. A table of method and path pairs pins proxy_path_allowed, and a few direct checks pin
 * the text helpers. The fixture tests run the command through call_command, with the app's base
 * URL pointing at a fake service that records what reaches it. They set a token, register replies,
 * call the command, then compare the answer and the recorded requests. The order they rely on is
 * allow list first, token second, network last.
 */
#include "auth/proxy.hpp"

#include <gtest/gtest.h>

#include "fake_service.hpp"
#include "support/command_call.hpp"
#include "web_api.hpp"

namespace orvane {
namespace {

using fake::FakeService;
using fake::Reply;
using testing::call_command;
using testing::TestApp;

// The parentheses choose the count-and-character constructor; braces would select the
// initializer-list one. It builds the inputs that sit on either side of a length limit.
std::string repeat(char c, std::size_t n) { return std::string(n, c); }

TEST(ProxyAllowList, DecidesEveryPairAsTheListSays) {
    struct Case {
        const char* method;
        // A std::string rather than a literal pointer, because several paths are assembled from
        // repeat() and would otherwise point into dead temporaries.
        std::string path;
        bool allowed;
    };
    // 63 letters and a digit make 64 characters, the longest identifier accepted. The row that
    // appends one more x has 65 and is refused.
    const std::string id64 = repeat('a', 63) + "9";
    // The two characters of q= and 118 more make 120, the longest query accepted. The key and the
    // equals sign therefore count towards the limit, and one further x, making 121, is refused.
    const std::string q120 = "q=" + repeat('x', 118);
    // The rows come in pairs around each rule, so a change to one route should flip only its own
    // rows. Some neighbours differ on purpose: a bare question mark is accepted on /api/me/level
    // but refused on /api/skins and /api/me/card, and the word steamId is refused in a clan search
    // even as the value of q, while the card route requires it as its key.
    const Case cases[] = {
        // Fixed paths, whole and without a query.
        {"GET", "/api/skins", true},
        {"POST", "/api/skins", true},
        {"PUT", "/api/skins", false},
        {"GET", "/api/garage", true},
        {"GET", "/api/garage?x=1", false},
        {"PUT", "/api/me/card", true},
        {"PUT", "/api/me/route", true},
        {"GET", "/api/me/route", false},
        {"POST", "/api/me/notifications/read", true},
        {"POST", "/api/player/unstuck", true},
        {"GET", "/api/me/card?", false},
        // Species filter.
        {"GET", "/api/skins?species=" + repeat('R', 40), true},
        {"GET", "/api/skins?species=" + repeat('R', 41), false},
        {"GET", "/api/skins?species=", false},
        {"GET", "/api/skins?species=a-b", false},
        {"GET", "/api/skins?kind=rex", false},
        {"GET", "/api/skins?", false},
        // Identifier segments after a prefix.
        {"PATCH", "/api/garage/" + id64, true},
        {"DELETE", "/api/garage/" + id64, true},
        {"PATCH", "/api/skins/" + id64, true},
        {"DELETE", "/api/skins/" + id64, true},
        {"DELETE", "/api/garage/" + id64 + "x", false},
        {"PATCH", "/api/garage/", false},
        {"PATCH", "/api/skins/a.b", false},
        {"DELETE", "/api/friends/f_1-2", true},
        {"POST", "/api/friends/f1/accept", true},
        {"POST", "/api/friends/f1/decline", true},
        {"POST", "/api/friends/f1/remove", false},
        {"POST", "/api/garage/", false},
        {"POST", "/api/garage/retrieve/s1", true},
        {"POST", "/api/garage/retrieve/", false},
        {"POST", "/api/garage/store", true},
        {"POST", "/api/garage/cancel", true},
        {"POST", "/api/garage/store?x=1", false},
        // General routes and their queries.
        {"GET", "/api/clans", true},
        {"GET", "/api/clans?q=T%C3%AAn+clan&page=2", true},
        {"GET", "/api/clans?q=a&q=b", true},
        {"GET", "/api/clans?q=", true},
        {"GET", "/api/clans?q=a&steamId=765", false},
        {"GET", "/api/clans?q=steamId", false},
        {"GET", "/api/clans?q=a&&page=2", false},
        {"GET", "/api/clans?&q=a", false},
        {"GET", "/api/clans?q=a&", false},
        {"GET", "/api/clans?page", false},
        {"GET", "/api/clans?sort=name", false},
        {"GET", "/api/clans?q=a#top", false},
        {"GET", "/api/clans?" + q120, true},
        {"GET", "/api/clans?" + q120 + "x", false},
        {"POST", "/api/clans", true},
        {"POST", "/api/clans?q=a", false},
        {"GET", "/api/clans/", false},
        {"GET", "/api/clans/c1", true},
        {"PATCH", "/api/clans/c1", true},
        {"DELETE", "/api/clans/c1", true},
        {"GET", "/api/clans/c1?page=1", false},
        {"GET", "/api/clans/c1/card?steamId=76561198000000001", true},
        {"GET", "/api/clans/c1/card?steamId=" + repeat('7', 20), true},
        {"GET", "/api/clans/c1/card?steamId=" + repeat('7', 21), false},
        {"GET", "/api/clans/c1/card", false},
        {"GET", "/api/clans/c1/card?steamId=7&page=1", false},
        {"GET", "/api/clans/c1/card?page=1&steamId=7", false},
        {"GET", "/api/clans/c1/ledger", true},
        {"GET", "/api/clans/c1/ledger?page=3", true},
        {"GET", "/api/clans/c1/ledger?steamId=7", false},
        {"POST", "/api/clans/c1/transfer", true},
        {"POST", "/api/clans/c1/join", true},
        {"POST", "/api/clans/c1/explode", false},
        {"GET", "/api/clans/c1/join", false},
        {"POST", "/api/clan-requests/r1/approve", true},
        {"POST", "/api/clan-requests/r1/accept", false},
        {"POST", "/api/clan-invites/i1/decline", true},
        {"GET", "/api/me/settings", true},
        {"PUT", "/api/me/settings", true},
        {"POST", "/api/me/settings", false},
        {"GET", "/api/me/clan", true},
        {"GET", "/api/me/level", true},
        {"GET", "/api/me/level?", true},
        {"GET", "/api/economy/quests", true},
        {"POST", "/api/economy/quests", true},
        {"DELETE", "/api/economy/quests", false},
        // Methods are upper case and one of five.
        {"get", "/api/skins", false},
        {"Get", "/api/clans", false},
        {"post", "/api/economy/quests", false},
        {"HEAD", "/api/skins", false},
        {"OPTIONS", "/api/clans", false},
        // The path is appended to the API base as it stands: it must stay on that host.
        {"GET", "api/clans", false},
        {"GET", "//api/clans", false},
        {"GET", "//evil.example/api/clans", false},
        {"GET", "/@evil.example/api/clans", false},
        {"GET", "/api/clans/..", false},
        {"GET", "/api/clans/../me/settings", false},
        {"GET", "/api/clans/c1%2F..", false},
        {"DELETE", "/api/garage/../../admin", false},
        {"POST", "/api/friends/x@evil.example/accept", false},
        {"GET", "", false},
        {"GET", "/", false},
    };
    for (const auto& c : cases) {
        // EXPECT rather than ASSERT lets the whole table run, and the message names the pair,
        // since the line number is the same for every row.
        EXPECT_EQ(proxy_path_allowed(c.method, c.path), c.allowed) << c.method << " " << c.path;
    }
}

// An identifier segment is 1 to 64 ASCII letters, digits, hyphens or underscores. The last refused
// input is a two-byte UTF-8 letter, so a locale-dependent letter test would not do here.
TEST(ProxyHelpers, IdSegmentsAndSubstrings) {
    EXPECT_TRUE(is_id_segment("A-z_09"));
    EXPECT_TRUE(is_id_segment(repeat('x', 64)));
    EXPECT_FALSE(is_id_segment(repeat('x', 65)));
    EXPECT_FALSE(is_id_segment(""));
    EXPECT_FALSE(is_id_segment("a b"));
    EXPECT_FALSE(is_id_segment("\xc3\xa9"));

    // The text looked for comes first and the text searched second. The match is case-sensitive,
    // and an empty needle is found in any text, even an empty one.
    EXPECT_TRUE(contains_text("steamId", "q=steamId1"));
    EXPECT_FALSE(contains_text("steamid", "q=steamId1"));
    EXPECT_TRUE(contains_text("abc", "abc"));
    EXPECT_FALSE(contains_text("abcd", "abc"));
    EXPECT_TRUE(contains_text("", ""));
    EXPECT_TRUE(contains_text("", "abc"));
}

// Runs the garage command against a fake service. The member order matters: api registers on
// service and t takes its base URL, so service must be built first, and it is destroyed last.
class ProxyTest : public ::testing::Test {
protected:
    FakeService service;
    fake::WebApi api{service};
    TestApp t{Settings::default_(), service.base_url()};

    // A result that holds a value is the answer's JSON text; otherwise it holds the error message.
    // That is why some tests can check it with EXPECT_TRUE alone.
    platform::CommandResult garage(std::string args) { return call_command(t, "garage", std::move(args)); }
};

TEST_F(ProxyTest, SendsTheBearerAndTheBodyByMethod) {
    t.state.token.set("app-token-1");
    api.set_api_reply("POST", "/api/economy/quests", Reply::json(R"({"ok":true,"list":[1,2]})", 201));
    api.set_api_reply("PUT", "/api/me/settings", Reply::json("{}"));
    api.set_api_reply("DELETE", "/api/friends/f1", Reply::json("{}"));

    // The service's status travels inside the answer beside the body, so a 201 stays visible to
    // the page and is not folded into plain success.
    EXPECT_EQ(garage(R"({"method":"POST","path":"/api/economy/quests"})"),
              platform::CommandResult(R"({"status":201,"body":{"ok":true,"list":[1,2]}})"));
    // The key b stands before a on purpose: the comparison with the sent body below fails if the
    // object is sorted or rebuilt on the way.
    EXPECT_TRUE(garage(R"({"method":"PUT","path":"/api/me/settings","body":{"b":1,"a":[true,null]}})"));
    EXPECT_TRUE(garage(R"({"method":"DELETE","path":"/api/friends/f1","body":{"dropped":1}})"));

    auto sent = service.requests();
    // An assertion, because the lines below index the first three requests.
    ASSERT_EQ(sent.size(), 3u);
    // A POST without a body argument still sends JSON, the literal null, together with its content
    // type.
    EXPECT_EQ(sent[0].body, "null");
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_EQ(sent[1].body, R"({"b":1,"a":[true,null]})");
    // The body given to the DELETE is dropped, and no content type is sent for it either.
    EXPECT_EQ(sent[2].body, "");
    EXPECT_FALSE(sent[2].has_header("content-type"));
    for (const auto& r : sent) EXPECT_EQ(r.header("authorization"), "Bearer app-token-1") << r.target;
}

// An HTTP error status is still a successful command: a 500 with a JSON body passes through whole.
// A body that is empty, as with the 204, or is not JSON, as with the 502 page, becomes null while
// the status is kept.
TEST_F(ProxyTest, AnswersEveryStatusWithTheBodyOrNull) {
    t.state.token.set("app-token-1");
    api.set_api_reply("POST", "/api/player/slay", Reply{204, {}, "", {}});
    api.set_api_reply("GET", "/api/me/level", Reply::json(R"({"error":"boom","code":7})", 500));
    api.set_api_reply("GET", "/api/me/clan", Reply::text("<html>gateway</html>", 502));
    api.set_api_reply("GET", "/api/clans", Reply::json(R"([{"id":"c1"}])"));

    EXPECT_EQ(garage(R"({"method":"POST","path":"/api/player/slay","body":{"x":1}})"),
              platform::CommandResult(R"({"status":204,"body":null})"));
    EXPECT_EQ(garage(R"({"method":"GET","path":"/api/me/level"})"),
              platform::CommandResult(R"({"status":500,"body":{"error":"boom","code":7}})"));
    EXPECT_EQ(garage(R"({"method":"GET","path":"/api/me/clan"})"), platform::CommandResult(R"({"status":502,"body":null})"));
    // The path goes out unchanged, query included.
    EXPECT_EQ(garage(R"({"method":"GET","path":"/api/clans?q=T%C3%AAn&page=2"})"),
              platform::CommandResult(R"({"status":200,"body":[{"id":"c1"}]})"));
    // The percent escapes must arrive as typed; decoding or escaping them again would change the
    // target, for example %C3 into %25C3.
    EXPECT_EQ(service.requests().back().target, "/api/clans?q=T%C3%AAn&page=2");
}

TEST_F(ProxyTest, RefusalsAndSignedOutSendNothing) {
    // Signed out: an allowed pair answers like the service's own 401, a refused one is refused.
    EXPECT_EQ(garage(R"({"method":"GET","path":"/api/garage"})"), platform::CommandResult(R"({"status":401,"body":null})"));
    // No token is set yet, so this error shows that the allow list is consulted before the token.
    EXPECT_EQ(garage(R"({"method":"GET","path":"/api/admin"})"), std::unexpected(std::string("Đường dẫn không hợp lệ")));

    t.state.token.set("app-token-1");
    // With a token in place, the refusal can come only from the pair: a lower-case method, a path
    // without its leading slash, and a method the route does not list.
    for (const char* args : {R"({"method":"get","path":"/api/garage"})", R"({"method":"GET","path":"api/clans"})",
                             R"({"method":"DELETE","path":"/api/economy/quests"})"}) {
        EXPECT_EQ(garage(args), std::unexpected(std::string("Đường dẫn không hợp lệ"))) << args;
    }
    // Covers the signed-out calls above as well, since the recorded requests were not cleared in
    // between.
    EXPECT_TRUE(service.requests().empty());

    // A missing path is the command layer's error.
    auto missing = garage(R"({"method":"GET"})");
    // Reading error() from a result that holds a value is undefined, so the test must stop here if
    // the call succeeded.
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "invalid args `path` for command `garage`: command garage missing required key path");
}

TEST(ProxyConnection, NoReplyIsAConnectionError) {
    std::string base;
    {
        // The service lives only for this inner scope, which leaves base naming a port it no
        // longer serves.
        FakeService gone;
        base = gone.base_url();
    }
    TestApp t(Settings::default_(), base);
    // Without a token the command would answer 401 by itself and the connection would not be
    // tried.
    t.state.token.set("app-token-1");
    // With no reply there is no status to report, so the command fails with a message instead of
    // answering an object.
    EXPECT_EQ(call_command(t, "garage", R"({"method":"GET","path":"/api/garage"})"),
              std::unexpected(std::string("Lỗi kết nối, hãy thử lại.")));
}

}  // namespace
}  // namespace orvane
