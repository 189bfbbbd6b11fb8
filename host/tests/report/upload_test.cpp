/*
 * Checks how the service's reply to a report becomes an outcome: sent, refused, or to be retried
 * later. The first test feeds status and body straight to upload_outcome. The others run
 * upload_report on the app's runtime and make real HTTP exchanges with a fake service, covering
 * the token, a service that is gone and bodies that break off.
 */
#include "report/upload.hpp"

#include <gtest/gtest.h>

#include "fake_service.hpp"
#include "report_inbox.hpp"
#include "support/account_support.hpp"
#include "support/test_app.hpp"

namespace orvane {
namespace {

using Kind = UploadOutcome::Kind;

// The status picks the kind and the body only fills in the text. 2xx is sent, 429 is retried
// although it is a 4xx, the other 4xx are refused, and the rest is retried.
TEST(UploadOutcome, ReadsTheReplyByStatusThenBody) {
    struct Case {
        long status;
        std::string body;
        UploadOutcome want;
    };
    // A string id is taken as it is and an integer as its decimal text; anything else leaves the
    // id empty. 9223372036854775808 is one more than a signed 64-bit integer holds, so it gives an
    // empty id too. The body's error text is used only for a refusal, and only if it is a string:
    // an empty string is kept, while 5 falls back to the fixed text.
    const Case cases[] = {
        {201, R"({"id":"rep-7"})", {Kind::sent, "rep-7"}},
        {200, R"({"id":""})", {Kind::sent, ""}},
        {200, R"({"id":42})", {Kind::sent, "42"}},
        {200, R"({"id":-5})", {Kind::sent, "-5"}},
        {200, R"({"id":9223372036854775808})", {Kind::sent, ""}},
        {200, R"({"id":1.5})", {Kind::sent, ""}},
        {200, R"({"id":null})", {Kind::sent, ""}},
        {204, "", {Kind::sent, ""}},
        // Any 2xx delivered the report, whatever its body: sending it again would only repeat it.
        {200, "<html>", {Kind::sent, ""}},
        {200, "", {Kind::sent, ""}},
        {200, "[]", {Kind::sent, ""}},
        {200, R"(["id","x"])", {Kind::sent, ""}},
        {299, R"({"id":true})", {Kind::sent, ""}},
        {429, R"({"error":"slow down"})", {Kind::retry_later, std::string(kUploadTooMany)}},
        {400, R"({"error":"bad kind"})", {Kind::refused, "bad kind"}},
        {400, R"({"error":""})", {Kind::refused, ""}},
        {413, R"({"error":5})", {Kind::refused, std::string(kUploadRefused)}},
        {413, "<html>too big</html>", {Kind::refused, std::string(kUploadRefused)}},
        {499, "", {Kind::refused, std::string(kUploadRefused)}},
        {300, R"({"error":"x"})", {Kind::retry_later, std::string(kUploadServerError)}},
        {399, "", {Kind::retry_later, std::string(kUploadServerError)}},
        {500, R"({"id":"x"})", {Kind::retry_later, std::string(kUploadServerError)}},
        {503, "", {Kind::retry_later, std::string(kUploadServerError)}},
        {101, "", {Kind::retry_later, std::string(kUploadServerError)}},
    };
    for (const auto& c : cases) EXPECT_EQ(upload_outcome(c.status, c.body), c.want) << c.status << " " << c.body;
}

TEST(UploadReport, PostsTheRecordWithTheTokenWhenOneIsStored) {
    fake::FakeService service;
    fake::ReportInbox inbox(service);
    testing::TestApp t(Settings::default_(), service.base_url());
    auto report = build_report("error", "boom", std::nullopt, std::nullopt, std::nullopt, "Linux", 9);

    auto anonymous = testing::run_task(t.runtime, upload_report(t.app, report));
    EXPECT_EQ(anonymous, (UploadOutcome{Kind::sent, "rep-1"}));
    // The same app and record are used for both uploads, so the second shows that the token is
    // looked up at each upload and not fixed when the app is built.
    t.state.token.set(std::string("orv_secret"));
    auto signed_in = testing::run_task(t.runtime, upload_report(t.app, report));
    EXPECT_EQ(signed_in, (UploadOutcome{Kind::sent, "rep-2"}));

    auto got = inbox.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].body, client_report_json(report)) << "the body is the record's one JSON text";
    EXPECT_EQ(got[0].authorization, "");
    EXPECT_EQ(got[1].authorization, "Bearer orv_secret");
    auto requests = service.requests_to("/api/client/report");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
}

TEST(UploadReport, NoServiceMeansRetryLater) {
    std::string base;
    {
        // The service ends with this block, so its address is a real one on which nothing listens
        // any more. The string keeps the address for the app built afterwards.
        fake::FakeService gone;
        base = gone.base_url();
    }
    testing::TestApp t(Settings::default_(), base);
    auto report = build_report("error", "boom", std::nullopt, std::nullopt, std::nullopt, "Linux", 9);
    auto outcome = testing::run_task(t.runtime, upload_report(t.app, report));
    EXPECT_EQ(outcome, (UploadOutcome{Kind::retry_later, std::string(kUploadNoConnection)}));
}

// A reply whose body cannot be read to its end is judged by its status alone; one that never came
// is no connection. Each case is one real exchange with the service.
TEST(UploadReport, ABodyCutShortIsJudgedByItsStatus) {
    // The head promises 50 bytes and each case sends fewer: {"id":"r is 8 bytes, so the body ends
    // 42 short. The id fragment is dropped and not reported as "r".
    const std::string json_head = "Content-Type: application/json\r\nContent-Length: 50\r\n\r\n";
    // The second case breaks off differently: its body is complete but too long for the client to
    // accept. The last has no status line, so there is no status to judge by and it counts as no
    // connection.
    const struct {
        const char* name;
        fake::Reply reply;
        UploadOutcome want;
    } cases[] = {
        {"200 cut short", fake::Reply::raw_answer("HTTP/1.1 200 OK\r\n" + json_head + R"({"id":"r)"),
         {Kind::sent, ""}},
        {"200 longer than the answer limit", fake::Reply::text(std::string(1024 * 1024, 'x')), {Kind::sent, ""}},
        {"400 cut short", fake::Reply::raw_answer("HTTP/1.1 400 Bad Request\r\n" + json_head + R"({"error":"no)"),
         {Kind::refused, std::string(kUploadRefused)}},
        {"503 cut short", fake::Reply::raw_answer("HTTP/1.1 503 Unavailable\r\n" + json_head + "{"),
         {Kind::retry_later, std::string(kUploadServerError)}},
        {"no head at all", fake::Reply::raw_answer(""), {Kind::retry_later, std::string(kUploadNoConnection)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service for each case keeps the request count below to that case alone. A count of
        // one also shows that upload_report does not try again by itself, even when the outcome is
        // to retry later.
        fake::FakeService service;
        fake::ReportInbox inbox(service);
        testing::TestApp t(Settings::default_(), service.base_url());
        auto report = build_report("error", "boom", std::nullopt, std::nullopt, std::nullopt, "Linux", 9);
        inbox.answer_next(c.reply, 1);
        EXPECT_EQ(testing::run_task(t.runtime, upload_report(t.app, report)), c.want);
        EXPECT_EQ(service.requests_to("/api/client/report").size(), 1u) << "exactly one request";
    }
}

}  // namespace
}  // namespace orvane
