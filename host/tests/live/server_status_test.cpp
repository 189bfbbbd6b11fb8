/*
 * Runs the `server_status` and `recent_kills` commands through a TestApp whose base URL points at
 * a fake service, and checks both the answer and the requests the service saw. A test first sets a
 * canned reply, then calls the command, then compares the result: JSON text on success, a
 * Vietnamese message on failure. The commands differ on an unusable body: `recent_kills` reports a
 * connection error, while `server_status` mostly answers `null`. Recorded requests build up in the
 * service, so tests that count them clear them first.
 */
#include "live/server_status.hpp"

#include <gtest/gtest.h>

#include "core/json_reader.hpp"
#include "fake_service.hpp"
#include "support/command_call.hpp"
#include "web_api.hpp"

namespace orvane {
namespace {

using fake::FakeService;
using fake::Reply;
using platform::CommandResult;
using testing::call_command;
using testing::TestApp;

// The id is pasted in unescaped, so it must hold no quote or backslash.
std::string kill_json(std::string id) {
    return R"({"type":"kill","id":")" + id +
           R"(","t":1700000000.5,"cause":"player","killer":{"kind":"player","name":"Rex"},"victim":{"kind":"ai"}})";
}

// Compared as exact text. It stands for no reply at all as well as for a reply whose body could
// not be used.
const std::string kConnection = "Lỗi kết nối, hãy thử lại.";

class ServerStatusTest : public ::testing::Test {
protected:
    // Must stay the first member: `api` and `t` are initialised from it, and reverse destruction
    // keeps it alive until both are gone.
    FakeService service;
    fake::WebApi api{service};
    TestApp t{Settings::default_(), service.base_url()};

    // `n` goes in as raw JSON, not as a quoted string, so "-1" and "2.5" reach the command as
    // numbers.
    CommandResult kills(std::string n) { return call_command(t, "recent_kills", R"({"n":)" + n + "}"); }
};

TEST_F(ServerStatusTest, KillCountIsClampedToOneToFiveHundred) {
    // Out-of-range values are pulled to the nearer bound, not refused: 0 asks for 1, and 501 asks
    // for 500. 4294967295 is the largest unsigned 32-bit value.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "n=1"}, {"1", "n=1"}, {"20", "n=20"}, {"500", "n=500"}, {"501", "n=500"}, {"4294967295", "n=500"},
    };
    for (const auto& [n, query] : cases) {
        service.clear_requests();
        EXPECT_EQ(kills(n), CommandResult("[]")) << n;
        auto seen = service.requests_to("/api/kills");
        ASSERT_EQ(seen.size(), 1u) << n;
        EXPECT_EQ(seen[0].query, query);
    }
    // Refused by the command layer before any request.
    service.clear_requests();
    EXPECT_FALSE(kills("-1"));
    EXPECT_FALSE(kills("2.5"));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ServerStatusTest, KeepsOnlyKillMessagesInOrder) {
    const std::string too_deep = std::string(200, '[') + std::string(200, ']');
    // Three of seven entries survive. "broken" is dropped because it has only a type and an id; k3
    // stays without a `killer`, so that member is optional. One bad entry does not spoil the list.
    api.set_kills({kill_json("k1"), std::string(fake::kDefaultServerJson), "42", too_deep, kill_json("k2"),
                   R"({"type":"kill","id":"broken"})", R"({"type":"kill","id":"k3","t":1,"cause":"fall","victim":{"kind":"env"},"extra":[1]})"});
    auto answer = kills("10");
    ASSERT_TRUE(answer) << answer.error();
    auto parsed = json::parse(*answer);
    ASSERT_TRUE(parsed);
    const json::Array& list = *parsed->if_array();
    // Stops the test on a wrong size, since the loop below indexes three entries.
    ASSERT_EQ(list.size(), 3u);
    const char* ids[] = {"k1", "k2", "k3"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(*list[i].find("type")->if_string(), "kill");
        EXPECT_EQ(*list[i].find("id")->if_string(), ids[i]);
    }
    // Unknown members do not pass through; the known ones keep their values.
    EXPECT_EQ(list[2].find("extra"), nullptr);
    EXPECT_EQ(*list[0].find("killer")->find("name")->if_string(), "Rex");
}

TEST_F(ServerStatusTest, KillsReplyMustBeOneArray) {
    // Whitespace around the array is accepted and does not reach the answer. A second array or a
    // cut-off one fails the whole reply, unlike a bad entry inside a complete array.
    const std::pair<std::string, CommandResult> cases[] = {
        {"[]", CommandResult("[]")},
        {" \n[ ]\t", CommandResult("[]")},
        {"{}", std::unexpected(kConnection)},
        {"", std::unexpected(kConnection)},
        {"[] []", std::unexpected(kConnection)},
        {"[1,", std::unexpected(kConnection)},
    };
    for (const auto& [body, expected] : cases) {
        api.set_reply("GET", "/api/kills", Reply::json(body));
        EXPECT_EQ(kills("5"), expected) << body;
    }
}

TEST_F(ServerStatusTest, StatusErrorsAndTheTwoSuccessForms) {
    api.set_reply("GET", "/api/kills", Reply::json("{}", 503));
    api.set_reply("GET", "/api/server", Reply::json("{}", 503));
    EXPECT_EQ(kills("5"), std::unexpected(std::string("Máy chủ lỗi (503).")));
    EXPECT_EQ(call_command(t, "server_status"), std::unexpected(std::string("Máy chủ lỗi (503).")));
    api.set_reply("GET", "/api/server", Reply::json("", 404));
    EXPECT_EQ(call_command(t, "server_status"), std::unexpected(std::string("Máy chủ lỗi (404).")));
    // The status is judged before the body: an error page past what a status may bring still
    // gives its status; a success past it is a body that could not be read.
    const std::string huge = "\"" + std::string(200'000, 'x') + "\"";
    // The body is a well-formed JSON string of 200,002 bytes, so its size is what matters here,
    // not its syntax.
    api.set_reply("GET", "/api/server", Reply::json(huge, 503));
    EXPECT_EQ(call_command(t, "server_status"), std::unexpected(std::string("Máy chủ lỗi (503).")));
    api.set_reply("GET", "/api/server", Reply::json(huge));
    EXPECT_EQ(call_command(t, "server_status"), std::unexpected(kConnection));

    // 204 passes the status check: the empty body is no server message.
    api.set_reply("GET", "/api/server", Reply{204, {}, "", {}});
    EXPECT_EQ(call_command(t, "server_status"), CommandResult("null"));
    api.set_reply("GET", "/api/kills", Reply{204, {}, "", {}});
    EXPECT_EQ(kills("5"), std::unexpected(kConnection));
}

TEST_F(ServerStatusTest, ServerStatusAnswersOnlyAServerMessage) {
    // Without a token set, the missing header checked below would prove nothing.
    t.state.token.set("app-token-1");
    auto status = call_command(t, "server_status");
    ASSERT_TRUE(status) << status.error();
    auto value = json::parse(*status);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value->find("type")->if_string(), "server");
    EXPECT_EQ(*value->find("name")->if_string(), "Orvane #1");
    EXPECT_EQ(value->find("online")->if_number()->as_u64(), 12u);
    // Public data: no token goes with it.
    EXPECT_FALSE(service.requests_to("/api/server").at(0).has_header("authorization"));

    // The expected text is exact: members come out in alphabetical order and `t` 1 is written as
    // 1.0. The literals are split before "B" because it would otherwise be read as another hex
    // digit of the escape.
    const std::pair<std::string, std::string> cases[] = {
        {kill_json("k1"), "null"},
        {"not json", "null"},
        {R"({"type":"server","name":"x"})", "null"},
        // Unknown members are dropped; invalid UTF-8 inside a text becomes U+FFFD.
        {"{\"type\":\"server\",\"t\":1,\"name\":\"A\xff" "B\",\"online\":1,\"maxPlayers\":2,\"map\":\"M\",\"reachable\":false,\"mood\":\"x\"}",
         "{\"map\":\"M\",\"maxPlayers\":2,\"name\":\"A\xef\xbf\xbd" "B\",\"online\":1,\"reachable\":false,\"t\":1.0,\"type\":\"server\"}"},
    };
    for (const auto& [body, expected] : cases) {
        api.set_server_status(body);
        EXPECT_EQ(call_command(t, "server_status"), CommandResult(expected)) << body;
    }
}

TEST(ServerStatusConnection, NoReplyIsAConnectionError) {
    std::string base;
    {
        // The inner scope ends the service while `base` keeps its address, so the app calls a URL
        // that no longer answers. The fixture would keep its service alive throughout the test.
        FakeService gone;
        base = gone.base_url();
    }
    TestApp t(Settings::default_(), base);
    EXPECT_EQ(call_command(t, "server_status"), std::unexpected(kConnection));
    EXPECT_EQ(call_command(t, "recent_kills", R"({"n":3})"), std::unexpected(kConnection));
}

}  // namespace
}  // namespace orvane
