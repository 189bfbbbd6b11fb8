#include "core/http.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include <boost/asio/use_future.hpp>

#include "fake_service.hpp"
#include "hostile.hpp"
#include "support/log_capture.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using fake::FakeService;
using fake::Reply;

std::shared_ptr<HttpClient> client(std::optional<std::chrono::milliseconds> timeout = 10s) {
    auto c = HttpClient::create({.total_timeout = timeout});
    EXPECT_TRUE(c) << c.error();
    return *c;
}

TEST(HttpClient, SendsMethodHeadersAndBody) {
    FakeService service;
    service.route("POST", "/api/thing", [](const fake::Request& r) { return Reply::json("{\"echo\":" + r.body + "}", 201); });
    auto http = client();
    auto reply = http->send_blocking({.method = "POST",
                                      .url = service.base_url() + "/api/thing?x=1",
                                      .headers = {{"Content-Type", "application/json"}, {"X-Custom", "abc"}},
                                      .body = "[1,2]"});
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->status, 201);
    EXPECT_EQ(reply->body, "{\"echo\":[1,2]}");
    ASSERT_TRUE(reply->header("content-type"));
    EXPECT_EQ(*reply->header("content-type"), "application/json");
    auto seen = service.requests_to("/api/thing");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].query, "x=1");
    EXPECT_EQ(seen[0].header("x-custom"), "abc");
    EXPECT_FALSE(seen[0].has_header("expect"));
}

TEST(HttpClient, TotalTimeoutCoversASlowBody) {
    FakeService service;
    service.route("GET", "/slow", [](const fake::Request&) {
        auto r = Reply::text("late");
        r.body_delay = 1500ms;
        return r;
    });
    auto reply = client(300ms)->send_blocking({.url = service.base_url() + "/slow"});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, HttpError::Kind::timeout);
    EXPECT_EQ(reply.error().status, 200) << "the head had come: its status is kept";
    // A request may set its own, longer limit.
    auto own = client(300ms)->send_blocking({.url = service.base_url() + "/slow", .timeout = 5s});
    ASSERT_TRUE(own) << own.error().message;
    EXPECT_EQ(own->body, "late");
}

TEST(HttpClient, AuthorizationStaysWithItsOrigin) {
    FakeService origin;
    FakeService other;
    other.route("GET", "/landing", [](const fake::Request&) { return Reply::text("landed"); });
    origin.route("GET", "/same", [](const fake::Request&) { return Reply::redirect("/final"); });
    origin.route("GET", "/final", [](const fake::Request&) { return Reply::text("ok"); });
    auto to_other = other.base_url() + "/landing";
    origin.route("GET", "/away", [to_other](const fake::Request&) { return Reply::redirect(to_other); });
    auto http = client();
    const std::pair<std::string, std::string> bearer{"Authorization", "Bearer secret-token"};

    auto same = http->send_blocking({.url = origin.base_url() + "/same", .headers = {bearer}});
    ASSERT_TRUE(same);
    EXPECT_EQ(origin.requests_to("/final").at(0).header("authorization"), "Bearer secret-token");

    // Another port on the same host is another origin. A request that may follow any redirect
    // (a browser's page) lands there, without the header.
    auto away = http->send_blocking(
        {.url = origin.base_url() + "/away", .headers = {bearer}, .redirects = HttpRedirects::any});
    ASSERT_TRUE(away);
    EXPECT_EQ(away->body, "landed");
    ASSERT_EQ(other.requests_to("/landing").size(), 1u);
    EXPECT_FALSE(other.requests_to("/landing")[0].has_header("authorization"));
}

// By default an answer comes only from the origin asked: a redirect elsewhere ends the transfer
// before anything is sent there. Requests that carry secrets follow no redirect at all.
TEST(HttpClient, RedirectsFollowTheRequestsPolicy) {
    FakeService origin;
    FakeService other;
    other.route("GET", "/landing", [](const fake::Request&) { return Reply::text("landed"); });
    other.route("POST", "/landing", [](const fake::Request&) { return Reply::text("landed"); });
    origin.route("GET", "/final", [](const fake::Request&) { return Reply::text("ok"); });
    origin.route("POST", "/final", [](const fake::Request&) { return Reply::text("ok"); });
    const std::string away = other.base_url() + "/landing";
    // Another origin also by scheme-relative, by an address's other spelling, and by a second hop.
    const std::string host_relative = "//127.0.0.1:" + std::to_string(other.port()) + "/landing";
    const std::string other_spelling = "http://localhost:" + std::to_string(origin.port()) + "/final";
    origin.route("GET", "/hop", [away](const fake::Request&) { return Reply::redirect(away); });
    struct Case {
        const char* name;
        std::string method;
        Reply reply;
        HttpRedirects redirects;
        std::string outcome;  // the status and body, or "foreign origin"
    };
    const Case cases[] = {
        {"same origin, relative", "GET", Reply::redirect("/final"), HttpRedirects::same_origin, "200 ok"},
        {"same origin, absolute", "GET", Reply::redirect(origin.base_url() + "/final", 301), HttpRedirects::same_origin,
         "200 ok"},
        {"307 keeps the POST", "POST", Reply::redirect("/final", 307), HttpRedirects::same_origin, "200 ok"},
        {"another port", "GET", Reply::redirect(away), HttpRedirects::same_origin, "foreign origin"},
        {"another port, POST 307", "POST", Reply::redirect(away, 307), HttpRedirects::same_origin, "foreign origin"},
        {"scheme-relative", "GET", Reply::redirect(host_relative), HttpRedirects::same_origin, "foreign origin"},
        {"another host name", "GET", Reply::redirect(other_spelling), HttpRedirects::same_origin, "foreign origin"},
        {"a second hop elsewhere", "GET", Reply::redirect("/hop"), HttpRedirects::same_origin, "foreign origin"},
        {"none, within the origin", "POST", Reply::redirect("/final", 307), HttpRedirects::none, "307 "},
        {"none, elsewhere", "POST", Reply::redirect(away, 308), HttpRedirects::none, "308 "},
        {"any", "GET", Reply::redirect(away), HttpRedirects::any, "200 landed"},
    };
    auto http = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        origin.clear_requests();
        other.clear_requests();
        origin.route(c.method, "/start", [reply = c.reply](const fake::Request&) { return reply; });
        auto reply = http->send_blocking({.method = c.method,
                                          .url = origin.base_url() + "/start",
                                          .headers = {{"Authorization", "Bearer secret"}},
                                          .body = c.method == "POST" ? std::optional<std::string>("code=1") : std::nullopt,
                                          .redirects = c.redirects});
        if (reply) {
            EXPECT_EQ(std::to_string(reply->status) + " " + reply->body, c.outcome);
        } else {
            EXPECT_EQ(reply.error().kind, HttpError::Kind::foreign_origin) << reply.error().message;
            EXPECT_EQ("foreign origin", c.outcome);
        }
        if (c.redirects != HttpRedirects::any) EXPECT_TRUE(other.requests().empty());
        if (c.redirects == HttpRedirects::none) EXPECT_TRUE(origin.requests_to("/final").empty());
    }
}

TEST(HttpClient, RefusesUnsafeInput) {
    auto http = client();
    struct Case {
        HttpRequest request;
        HttpError::Kind kind;
    };
    const Case cases[] = {
        {{.url = "http://127.0.0.1:1/x", .headers = {{"Authorization", "Bearer a\r\nX-Evil: 1"}}},
         HttpError::Kind::invalid_request},
        {{.url = "file:///etc/passwd"}, HttpError::Kind::invalid_request},
        {{.url = "http://127.0.0.1:1/nothing-listens"}, HttpError::Kind::connect},
    };
    for (const auto& c : cases) {
        auto reply = http->send_blocking(c.request);
        ASSERT_FALSE(reply) << c.request.url;
        EXPECT_EQ(reply.error().kind, c.kind) << c.request.url << ": " << reply.error().message;
        EXPECT_EQ(reply.error().status, 0) << "no reply came";
    }
}

// An answer whose length is not what it announced is not the answer: cut short, or longer than
// its Content-Length (the client stops at the length, so the body would be a piece of it).
TEST(HttpClient, AnswersThatBreakTheirOwnLengthAreErrors) {
    FakeService service;
    const std::string body = R"({"a":[1,2,3]})";
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ";
    service.route("GET", "/longer", [&](const fake::Request&) { return Reply::raw_answer(head + "5\r\n\r\n" + body); });
    service.route("GET", "/shorter", [&](const fake::Request&) { return Reply::raw_answer(head + "50\r\n\r\n" + body); });
    service.route("GET", "/exact", [&](const fake::Request&) {
        return Reply::raw_answer(head + std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    service.route("GET", "/no-length", [&](const fake::Request&) { return Reply::raw_answer("HTTP/1.0 200 OK\r\n\r\n" + body); });
    auto client = HttpClient::create({.total_timeout = 60s});
    ASSERT_TRUE(client) << client.error();
    const struct {
        std::string path;
        std::optional<std::string> body;  // none: fails as malformed
    } cases[] = {{"/longer", std::nullopt}, {"/shorter", std::nullopt}, {"/exact", body}, {"/no-length", body}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto reply = (*client)->send_blocking({.url = service.base_url() + c.path});
        if (c.body) {
            ASSERT_TRUE(reply) << reply.error().message;
            EXPECT_EQ(reply->body, *c.body);
        } else {
            ASSERT_FALSE(reply) << reply->body;
            EXPECT_EQ(reply.error().kind, HttpError::Kind::malformed) << reply.error().message;
            EXPECT_EQ(reply.error().status, 200);
        }
    }
}

// A reply body is held whole in memory: a peer that sends more than the limit, or streams without
// end, fails the request instead of growing the program.
TEST(HttpClient, ReplyBodiesStopAtTheLimit) {
    constexpr std::size_t kLimit = 64 * 1024;
    FakeService service;
    service.route("GET", "/exact", [](const fake::Request&) { return Reply::text(std::string(kLimit, 'a')); });
    service.route("GET", "/over", [](const fake::Request&) { return Reply::text(std::string(kLimit + 1, 'b')); });
    service.route("GET", "/endless", [](const fake::Request&) { return Reply::stream_without_end(std::string(4096, 'c')); });
    // The time-out only keeps a broken limit from hanging the test: the limit must end it first.
    auto limited = HttpClient::create({.total_timeout = 60s, .max_body = kLimit});
    ASSERT_TRUE(limited) << limited.error();
    const struct {
        std::string path;
        std::optional<std::size_t> request_limit;
        std::optional<std::size_t> body_size;  // none: fails as too large
    } cases[] = {
        {"/exact", std::nullopt, kLimit},
        {"/over", std::nullopt, std::nullopt},
        {"/endless", std::nullopt, std::nullopt},
        {"/over", kLimit + 1, kLimit + 1},  // a request may allow more than the client does
        {"/exact", kLimit - 1, std::nullopt},
        {"/endless", 1024 * 1024, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.request_limit.value_or(0)));
        auto reply = (*limited)->send_blocking({.url = service.base_url() + c.path, .max_body = c.request_limit});
        if (c.body_size) {
            ASSERT_TRUE(reply) << reply.error().message;
            EXPECT_EQ(reply->body.size(), *c.body_size);
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().kind, HttpError::Kind::too_large) << reply.error().message;
            EXPECT_EQ(reply.error().status, 200);
        }
    }
    // The client stays usable after a refused reply.
    auto again = (*limited)->send_blocking({.url = service.base_url() + "/exact"});
    ASSERT_TRUE(again) << again.error().message;

    // A client built with the defaults has a limit too.
    auto plain = HttpClient::create({.total_timeout = 60s});
    ASSERT_TRUE(plain);
    auto endless = (*plain)->send_blocking({.url = service.base_url() + "/endless"});
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error().kind, HttpError::Kind::too_large) << endless.error().message;
}

// Closing down must not wait for the web service: a transfer held open by the far end ends at
// once as cancelled, and later ones fail the same way without a connection.
TEST(HttpClient, CloseEndsTransfersInFlightAndRefusesLaterOnes) {
    FakeService service;
    std::promise<void> arrived;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    service.route("GET", "/held", [&arrived, released](const fake::Request&) {
        arrived.set_value();
        released.wait();
        return Reply::text("too late");
    });
    auto http = client(std::nullopt);  // no total time-out: only close() can end it
    std::expected<HttpResponse, HttpError> held = std::unexpected(HttpError{});
    std::thread waiting([&] { held = http->send_blocking({.url = service.base_url() + "/held"}); });
    arrived.get_future().wait();

    http->close();
    waiting.join();
    release.set_value();
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().kind, HttpError::Kind::cancelled) << held.error().message;

    auto later = http->send_blocking({.url = service.base_url() + "/held"});
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().kind, HttpError::Kind::cancelled);
    EXPECT_EQ(service.requests_to("/held").size(), 1u);
}

TEST(HttpClient, AsyncSendRunsOffTheRuntimeThreads) {
    FakeService service;
    std::thread::id handler_thread;
    service.route("GET", "/x", [](const fake::Request&) { return Reply::text("y"); });
    Runtime runtime(1, 1);
    auto http = client();
    auto future = asio::co_spawn(
        runtime.executor(),
        [&]() -> Task<std::pair<std::string, bool>> {
            auto before = std::this_thread::get_id();
            HttpRequest request{.url = service.base_url() + "/x"};
            auto reply = co_await http->send(runtime, std::move(request));
            // Back on the runtime's own thread after the transfer.
            co_return std::pair{reply ? reply->body : reply.error().message, before == std::this_thread::get_id()};
        },
        asio::use_future);
    auto [body, same_thread] = future.get();
    EXPECT_EQ(body, "y");
    EXPECT_TRUE(same_thread);
}

TEST(HttpClient, HttpsTrustsAnExtraAuthority) {
    FakeService service(FakeService::Tls{});
    service.route("GET", "/x", [](const fake::Request&) { return Reply::text("secure"); });
    const std::string url = "https://localhost:" + std::to_string(service.port()) + "/x";

    auto trusting = HttpClient::create({.total_timeout = 10s, .extra_ca_pem = service.ca_pem()});
    ASSERT_TRUE(trusting) << trusting.error();
    auto reply = (*trusting)->send_blocking({.url = url});
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "secure");

    // Without it the service's certificate is refused and no request reaches it.
    service.clear_requests();
    auto refused = client()->send_blocking({.url = url});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpError::Kind::tls) << refused.error().message;
    EXPECT_TRUE(service.requests().empty());

    EXPECT_FALSE(HttpClient::create({.extra_ca_pem = "not a certificate"}));
}

// A TLS failure is told as what it is, in the error and in the log (by origin only).
TEST(HttpClient, TlsFailuresSayWhatWentWrong) {
    testing::LogCapture log;
    FakeService untrusted(FakeService::Tls{});
    FakeService other_host(FakeService::Tls{.names = {"elsewhere.example"}});
    const struct {
        const char* name;
        std::string url;
        std::string ca;
        std::string says;
    } cases[] = {
        {"an authority not trusted", "https://localhost:" + std::to_string(untrusted.port()) + "/x?code=1", "",
         "the service's certificate is not from a trusted authority"},
        {"a certificate for another host", "https://localhost:" + std::to_string(other_host.port()) + "/x?code=1",
         other_host.ca_pem(), "the service's certificate is for another host name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto http = HttpClient::create({.total_timeout = 10s, .extra_ca_pem = c.ca});
        ASSERT_TRUE(http) << http.error();
        auto reply = (*http)->send_blocking({.url = c.url});
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().kind, HttpError::Kind::tls);
        EXPECT_EQ(reply.error().message, c.says);
    }
    auto lines = log.lines();
    for (const auto& c : cases) {
        const std::string origin = c.url.substr(0, c.url.find("/x"));
        EXPECT_NE(std::find(lines.begin(), lines.end(), "[WARN] TLS failure with " + origin + ": " + c.says), lines.end())
            << origin;
    }
    for (const auto& line : lines) EXPECT_EQ(line.find("code=1"), std::string::npos) << line;
}

// A transfer that stalls ends by the minimum-progress rule, long before its own deadline: one
// that sends nothing at all, and one that stops part-way through its body (the part it brought
// is not held on to).
TEST(HttpClient, AStalledTransferEndsWithoutWaitingForItsDeadline) {
    FakeService service;
    fake::HostileAnswers hostile(service);
    hostile.stall("/silent");
    hostile.stall_after("/cut", 400'000'000, 1024 * 1024);
    auto http = HttpClient::create({.total_timeout = 600s, .min_progress = 1s});
    ASSERT_TRUE(http) << http.error();
    for (const char* path : {"/silent", "/cut"}) {
        auto reply = (*http)->send_blocking({.url = service.base_url() + path, .max_body = 500'000'000});
        ASSERT_FALSE(reply) << path;
        EXPECT_EQ(reply.error().kind, HttpError::Kind::stalled) << path << ": " << reply.error().message;
    }
}

// Lanes: model files and update packages that stall fill their own lanes, never the one a page
// waits in. Past its budget a lane queues; what it queued starts once a place frees.
TEST(HttpClient, StalledBulkAndUpdateTransfersLeaveTheInteractiveLaneFree) {
    FakeService service;
    fake::HostileAnswers hostile(service);
    service.route("GET", "/api/server", [](const fake::Request&) { return Reply::json("{}"); });
    for (int i = 0; i < 6; ++i) hostile.stall("/asset/" + std::to_string(i));
    for (int i = 0; i < 2; ++i) hostile.stall("/package/" + std::to_string(i));
    auto http = HttpClient::create({.total_timeout = 600s});
    ASSERT_TRUE(http) << http.error();
    std::atomic<int> ended{0};
    auto count = [&ended](HttpClient::Result) { ++ended; };
    for (int i = 0; i < 6; ++i)
        (*http)->start({.url = service.base_url() + "/asset/" + std::to_string(i), .lane = HttpLane::bulk}, count);
    for (int i = 0; i < 2; ++i)
        (*http)->start({.url = service.base_url() + "/package/" + std::to_string(i), .lane = HttpLane::update}, count);
    ASSERT_TRUE(hostile.wait_held(6));  // four assets and both packages
    EXPECT_EQ((*http)->lane_load(HttpLane::bulk).running, 4u);
    EXPECT_EQ((*http)->lane_load(HttpLane::bulk).waiting, 2u);
    EXPECT_EQ((*http)->lane_load(HttpLane::update).running, 2u);

    for (int i = 0; i < 20; ++i) {
        auto reply = (*http)->send_blocking({.url = service.base_url() + "/api/server"});
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(reply->status, 200);
    }
    EXPECT_EQ((*http)->lane_load(HttpLane::interactive).running, 0u);
    EXPECT_EQ(ended.load(), 0);

    // The held ones end; the two queued assets then start (and are held in turn).
    hostile.release();
    for (int i = 0; i < 10'000 && ended.load() < 6; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(ended.load(), 6);
    ASSERT_TRUE(hostile.wait_held(2));
    EXPECT_EQ((*http)->lane_load(HttpLane::bulk).running, 2u);
    EXPECT_EQ((*http)->lane_load(HttpLane::bulk).waiting, 0u);
    (*http)->close();
}

}  // namespace
}  // namespace orvane
